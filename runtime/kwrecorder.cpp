// The recorder: frames read back through a ring of pixel buffer objects,
// their sound gathered from the stepped clock's tap, both handed to an
// encoder thread (platform/record/kwencoder.h).
//
// The ring is the queue. Each frame, after draw, the main thread starts an
// asynchronous read of the back buffer into the next slot's buffer, maps the
// slot it started kMapLag frames before (whose read a GPU has finished
// meanwhile, so the mapping does not stall) and hands it, with its frame's
// sound, to the encoder thread, which reads the picture straight from the
// mapping. A slot comes back to the main thread, to be unmapped and read
// into again, once its frame is encoded; when none has come back, the main
// thread waits. So at most kSlots frames are held, and none is dropped.
//
// The read is BGRA bytes, the layout of the window's own pixels, which
// drivers copy as they are (Mesa's software renderer among them; it reads
// into a pixel buffer on the calling thread, once the frame is drawn, so
// there the ring saves the loop little).
//
// Shared between the two threads, under the mutex: each slot's state, the
// failure, the count written. A slot's picture and sound belong to the main
// thread until it is queued, then to the encoder thread until it is done.
#include "runtime/kwrecorder.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/kwaudiostep.h"
#include "platform/movie/kwmovie.h"
#include "platform/record/kwencoder.h"
#include "runtime/kwapprunner.h"
#include "runtime/kwrecording.h"
#include "runtime/kwrunsettings.h"
#include "runtime/kwruntimestate.h"
#include "utils/kwexitsteps.h"
#include "platform/log/kwlogcore.h"

namespace {

// ----------------------------------------------------------------------------
// Types and module state
// ----------------------------------------------------------------------------

constexpr int kSlots = 6;
constexpr int kMapLag = 2;

enum class SlotState {
  idle,     // free, unmapped
  reading,  // a read into its buffer has started
  queued,   // mapped, waiting for or in the encoder
  done      // encoded, still mapped
};

struct Slot {
  GLuint buffer = 0;
  SlotState state = SlotState::idle;
  const unsigned char* pixels = nullptr;  // the mapping, while queued or done
  std::vector<float> sound;               // the frame's stereo sound
};

struct Recording {
  std::string path;
  int width = 0, height = 0;
  double rate = 60;
  int soundRate = 0;
  long long total = 0;  // frames the run will record; 0: not known
  std::unique_ptr<kwEncoder> encoder;
  Slot slots[kSlots];
  int next = 0;         // the slot the next frame is read into
  int lastRead = -1;    // the slot read last frame, still gathering its sound
  int oldestHeld = 0;   // the oldest slot read but not handed on
  int held = 0;         // slots read but not handed on
  // A frame's sound is the time from its picture to the next: what the
  // stepped clock mixes before the next frame's update. It gathers here
  // until the next picture is read, or the recording ends.
  std::vector<float> pendingSound;
  bool soundSinceRead = false;
  bool stopping = false;  // kwStopRecording: ends once the last frame's sound is in

  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool ending = false;   // no more slots will come
  bool failed = false;   // the file took no more; failure says why
  std::string failure;
  long long written = 0;

  // Progress, kept by the encoder thread.
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point lastShown;
  long long lastTenth = 0;
  bool terminal = false;
};

struct SaveRequest {
  int fd;
  std::string name;
};

// Asked for, starting at the next frame.
std::string pendingPath;
double pendingRate = 60;
bool pendingStart = false;
std::unique_ptr<Recording> recording;
std::vector<SaveRequest> saves;
bool exitStepInstalled = false;
kwRecorderOpener opener = nullptr;

// ----------------------------------------------------------------------------
// The encoder thread
// ----------------------------------------------------------------------------

void showProgress(Recording& r, long long written, bool last) {
  if (r.total <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - r.started).count();
  const double perSecond = seconds > 0 ? written / seconds : 0.0;
  const double left = perSecond > 0 ? (r.total - written) / perSecond : 0.0;
  if (r.terminal) {
    // In place, a few times a second.
    if (!last && now - r.lastShown < std::chrono::milliseconds(200)) return;
    r.lastShown = now;
    kwLogErr(KW_LOG_ERROR, "\rkitewire: recording %s: %lld of %lld frames, %.1f frames a second, %.1f s left ",
                 r.path.c_str(), written, r.total, perSecond, left);
    if (last) kwLogErr(KW_LOG_NOTICE, "\n");
    return;
  }
  const long long tenth = written * 10 / r.total;
  if (tenth <= r.lastTenth) return;
  r.lastTenth = tenth;
  kwLogErr(KW_LOG_ERROR, "kitewire: recording %s: %lld of %lld frames, %.1f frames a second, %.1f s left\n",
               r.path.c_str(), written, r.total, perSecond, left);
}

void encodeLoop(Recording* r) {
  int at = 0;
  std::unique_lock<std::mutex> lock(r->mutex);
  for (;;) {
    Slot& slot = r->slots[at];
    r->changed.wait(lock, [&] { return slot.state == SlotState::queued || r->ending; });
    if (slot.state != SlotState::queued) break;
    bool failedNow = false;
    std::string why;
    if (!r->failed) {
      lock.unlock();
      failedNow = !r->encoder->addSound(slot.sound.data(), static_cast<int>(slot.sound.size() / 2), &why) ||
                  !r->encoder->addPicture(slot.pixels, r->width * 4, &why);
      const long long written = r->encoder->picturesWritten();
      if (!failedNow) showProgress(*r, written, r->total > 0 && written == r->total);
      // A file that takes no more is ended at once, with what it holds.
      if (failedNow) {
        std::string ignored;
        r->encoder->finish(&ignored);
      }
      lock.lock();
      r->written = written;
      if (failedNow) {
        r->failed = true;
        r->failure = why;
      }
    }
    slot.state = SlotState::done;
    r->changed.notify_all();
    at = (at + 1) % kSlots;
  }
}

// ----------------------------------------------------------------------------
// Main thread
// ----------------------------------------------------------------------------

void soundTap(const float* stereo, int frames, void*) {
  if (!recording) return;
  recording->pendingSound.insert(recording->pendingSound.end(), stereo, stereo + 2 * frames);
  recording->soundSinceRead = true;
}

double steppedSeconds() { return kwFixedStepSeconds(kwRuntime().frameNum); }

void say(const std::string& line, kwLogLevel level = KW_LOG_ERROR) {
  kwLogOut(level, "kitewire: %s\n", line.c_str());
}

// Binds the window's own framebuffer for reading, its back buffer; gives the
// application's bindings back when it goes.
class ReadBinding {
 public:
  ReadBinding() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer_);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment_);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength_);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows_);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer_);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  }
  ~ReadBinding() {
    glReadBuffer(static_cast<GLenum>(readBuffer_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer_));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer_));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment_);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength_);
    glPixelStorei(GL_PACK_SKIP_ROWS, skipRows_);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels_);
  }

 private:
  GLint framebuffer_ = 0, packBuffer_ = 0, alignment_ = 4, rowLength_ = 0, skipRows_ = 0,
        skipPixels_ = 0, readBuffer_ = GL_BACK;
};

// The window's size as the frame loop follows it, without a round trip to
// the X server each frame (GLUT's answer before the loop has one), at least 1.
void windowSize(int* width, int* height) {
  const int followed = kwRuntime().windowWidth, followedHeight = kwRuntime().windowHeight;
  *width = std::max(1, followed > 0 ? followed : glutGet(GLUT_WINDOW_WIDTH));
  *height = std::max(1, followedHeight > 0 ? followedHeight : glutGet(GLUT_WINDOW_HEIGHT));
}

// Starts reading the window into the bound pack buffer (or memory at
// pixels): width x height BGRA, rows bottom-up. A window of another size
// gives its top-left part; what it no longer covers is black.
void readWindow(int width, int height, void* pixels, bool intoBuffer) {
  int windowWidth = 0, windowHeight = 0;
  windowSize(&windowWidth, &windowHeight);
  const int w = std::min(width, windowWidth), h = std::min(height, windowHeight);
  if (w != width || h != height) {
    if (intoBuffer) {
      const GLuint zero = 0;
      glClearBufferData(GL_PIXEL_PACK_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    } else {
      std::memset(pixels, 0, static_cast<std::size_t>(width) * height * 4);
    }
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, width);
  glPixelStorei(GL_PACK_SKIP_ROWS, height - h);
  glReadPixels(0, windowHeight - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

// The slot read last frame takes the sound gathered since: its frame's.
void closeLastRead(Recording& r) {
  if (r.lastRead < 0) return;
  Slot& slot = r.slots[r.lastRead];
  slot.sound.swap(r.pendingSound);
  r.pendingSound.clear();
  r.lastRead = -1;
}

// Maps the oldest slot read and hands it to the encoder thread.
void queueOldest(Recording& r) {
  Slot& slot = r.slots[r.oldestHeld];
  r.oldestHeld = (r.oldestHeld + 1) % kSlots;
  r.held--;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                        static_cast<GLsizeiptr>(r.width) * r.height * 4, GL_MAP_READ_BIT);
  std::lock_guard<std::mutex> lock(r.mutex);
  slot.pixels = static_cast<const unsigned char*>(mapped);
  // A mapping that failed leaves the frame out rather than reading nothing.
  slot.state = mapped ? SlotState::queued : SlotState::done;
  r.changed.notify_all();
}

// Ends the recording: the last frame read goes to the encoder, the thread
// finishes, the file is ended. withContext: the GL context is there to map
// and unmap the buffers.
void endRecording(bool withContext) {
  if (!recording) return;
  Recording& r = *recording;
  // The last frame's sound is mixed by the next frame's step; at the end of
  // the run there is none, so it is mixed here.
  if (r.lastRead >= 0 && !r.soundSinceRead) kwAudioStepFrame();
  kwAudioStepSetTap(nullptr, nullptr);
  if (withContext) {
    ReadBinding binding;
    closeLastRead(r);
    while (r.held > 0) queueOldest(r);
  }
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ending = true;
    r.changed.notify_all();
  }
  if (r.thread.joinable()) r.thread.join();
  std::string why;
  bool ended = true;
  if (!r.failed) ended = r.encoder->finish(&why);
  if (r.failed) {
    say("recording to " + r.path + " stopped after " + std::to_string(r.written) + " frames: " +
        r.failure + "; the file holds what was written");
  } else if (!ended) {
    say("recording to " + r.path + " could not be ended: " + why);
  } else {
    if (r.total > 0 && r.written != r.total) showProgress(r, r.written, true);
    say("recorded " + std::to_string(r.written) + " frames to " + r.path, KW_LOG_NOTICE);
  }
  if (withContext) {
    ReadBinding binding;
    for (Slot& slot : r.slots) {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
      if (slot.pixels) glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
      glDeleteBuffers(1, &slot.buffer);
    }
  }
  recording.reset();
}

bool contextAlive() { return glutGetWindow() != 0; }

// The exit routine's step: the recording ends with everything read so far,
// and frames kwSaveFrame asked for but never drawn leave no empty file.
void closeRecorder() {
  pendingStart = false;
  endRecording(contextAlive());
  for (const SaveRequest& save : saves) {
    ::close(save.fd);
    ::unlink(save.name.c_str());
  }
  saves.clear();
}

void installExitStep() {
  if (exitStepInstalled) return;
  exitStepInstalled = true;
  kwSetExitStep(kwExitStep::recorder, closeRecorder);
}

// Opens the file at the first frame, when the picture's size is known.
bool beginRecording(int framesDrawn) {
  auto r = std::make_unique<Recording>();
  r->path = pendingPath;
  windowSize(&r->width, &r->height);
  r->rate = kwFixedStepRate();
  r->soundRate = kwAudioStepRate();
  const int frames = kwRunSettingsFrames();
  r->total = frames > framesDrawn ? frames - framesDrawn : 0;
  kwEncoderSettings settings;
  settings.width = r->width;
  settings.height = r->height;
  settings.framesPerSecond = r->rate;
  settings.soundRate = r->soundRate;
  std::string why;
  r->encoder = (opener ? opener : kwEncoderOpen)(r->path, settings, &why);
  if (!r->encoder) {
    say("cannot record to " + r->path + ": " + why + "; running on without recording");
    return false;
  }
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(r->width) * r->height * 4;
  GLint previous = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
  for (Slot& slot : r->slots) {
    glGenBuffers(1, &slot.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previous));
  r->terminal = isatty(STDERR_FILENO) != 0;
  r->started = r->lastShown = std::chrono::steady_clock::now();
  recording = std::move(r);
  recording->thread = std::thread(encodeLoop, recording.get());
  return true;
}

// The frame's picture: the slot it goes into must have come back.
void captureFrame(Recording& r) {
  Slot& slot = r.slots[r.next];
  {
    std::unique_lock<std::mutex> lock(r.mutex);
    r.changed.wait(lock, [&] { return slot.state == SlotState::idle || slot.state == SlotState::done; });
  }
  ReadBinding binding;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  if (slot.pixels) {
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    slot.pixels = nullptr;
  }
  readWindow(r.width, r.height, nullptr, true);
  slot.state = SlotState::reading;
  // Sound mixed before the first picture is not the recording's.
  if (r.lastRead < 0 && r.held == 0) r.pendingSound.clear();
  closeLastRead(r);
  r.soundSinceRead = false;
  r.lastRead = r.next;
  r.held++;
  r.next = (r.next + 1) % kSlots;
  while (r.held > kMapLag) queueOldest(r);
}

// Writes the frames kwSaveFrame asked for during this one.
void writeSaves() {
  if (saves.empty()) return;
  int width = 0, height = 0;
  windowSize(&width, &height);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  {
    ReadBinding binding;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    readWindow(width, height, pixels.data(), false);
  }
  std::string png, why;
  const bool encoded = kwEncodePng(pixels.data(), width, height, width * 4, &png, &why);
  for (const SaveRequest& save : saves) {
    bool ok = encoded;
    std::size_t done = 0;
    while (ok && done < png.size()) {
      const ssize_t wrote = ::write(save.fd, png.data() + done, png.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) {
        why = std::strerror(errno);
        ok = false;
      } else {
        done += static_cast<std::size_t>(wrote);
      }
    }
    if (::close(save.fd) != 0 && ok) {
      why = std::strerror(errno);
      ok = false;
    }
    if (!ok) {
      ::unlink(save.name.c_str());
      say("kwSaveFrame: could not write " + save.name + ": " + why);
    }
  }
  saves.clear();
}

}  // namespace

// ----------------------------------------------------------------------------
// Internal interface
// ----------------------------------------------------------------------------

void kwRecorderStartFromSettings() {
  const std::string& path = kwRunSettingsRecordPath();
  if (!path.empty()) kwStartRecording(path, static_cast<float>(kwFixedStepRate()));
}

void kwRecorderSetOpener(kwRecorderOpener open) { opener = open; }

void kwRecorderBeforeFrame() {
  if (!pendingStart || kwRunSettingsFixedStep()) return;
  // The clock steps from this frame on, its sound with it.
  kwRunSettingsStartFixedStep(pendingRate, kwRuntime().frameNum, kwGetElapsedTimeMillis() / 1000.0);
  kwMovieSetClock(steppedSeconds);
  kwAudioStepStart(kwFixedStepRate());
}

void kwRecorderBeforeDraw() {
  if (!pendingStart) return;
  // GLUT draws the first frame before any update: the recording starts at
  // whichever comes first.
  kwRecorderBeforeFrame();
  pendingStart = false;
  endRecording(true);  // one that is stopping
  if (beginRecording(kwRuntime().frameNum)) kwAudioStepSetTap(soundTap, nullptr);
}

void kwRecorderAfterDraw(int framesDrawn) {
  (void)framesDrawn;
  writeSaves();
  if (!recording) return;
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(recording->mutex);
    failed = recording->failed;
  }
  if (failed || (recording->stopping && recording->soundSinceRead)) {
    endRecording(true);
    return;
  }
  if (!recording->stopping) captureFrame(*recording);
}

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

bool kwStartRecording(std::string path, float fps) {
  if ((recording && !recording->stopping) || pendingStart) {
    say("cannot record to " + path + ": a recording is already running");
    return false;
  }
  if (!(fps >= 0.001f && fps <= 1e6f)) {
    say("cannot record to " + path + ": " + std::to_string(fps) +
        " is not a number of frames per second from 0.001 to 1000000");
    return false;
  }
  std::string why;
  if (!kwEncoderCheck(path, &why)) {
    say("cannot record to " + path + ": " + why + "; running on without recording");
    return false;
  }
  installExitStep();
  pendingPath = path;
  pendingRate = kwRunSettingsFixedStep() ? kwFixedStepRate() : fps;
  pendingStart = true;
  return true;
}

void kwStopRecording() {
  pendingStart = false;
  // Ends after the next frame's step has mixed the last frame's sound (at
  // the latest at exit).
  if (recording) recording->stopping = true;
}

bool kwIsRecording() {
  if (pendingStart) return true;
  if (!recording || recording->stopping) return false;
  std::lock_guard<std::mutex> lock(recording->mutex);
  return !recording->failed;
}

bool kwSaveFrame(std::string pattern) {
  const std::size_t length = pattern.size();
  if (length <= 4 || strcasecmp(pattern.c_str() + length - 4, ".png") != 0) {
    say("kwSaveFrame: " + pattern + " does not end in .png");
    return false;
  }
  const std::string name = kwRecordFrameName(pattern, kwGetFrameNum());
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    say("kwSaveFrame: cannot write " + name + ": " + std::strerror(errno));
    return false;
  }
  installExitStep();
  saves.push_back({fd, name});
  return true;
}
