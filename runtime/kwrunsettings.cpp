// Run settings from KITEWIRE_* environment variables: a fixed frame count, a
// screenshot of the last frame, a fixed-step clock, a random seed and replayed
// input. Depends on the image layer for the screenshot and on GLUT's callback
// constants; reads the environment once, at kwRunApp.
#include "runtime/kwrunsettings.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/kwimage.h"
#include "platform/log/kwlogcore.h"

namespace {

// ----------------------------------------------------------------------------
// Types and module state
// ----------------------------------------------------------------------------

enum class EventKind { key, release, move, press, drag, unpress, scroll, resize };

struct ReplayEvent {
  int frame;
  EventKind kind;
  bool special;  // key and release: a GLUT special key (F1, arrows, ...)
  int key;       // the 8-bit code, or GLUT's special-key code
  int x, y, button;
  float scrollX, scrollY;  // scroll: wheel notches, up and right positive
  int width, height;       // resize: the window's new size
};

// The largest window a replayed resize may ask for, in either direction.
constexpr int kMaxWindowSide = 16384;

struct RunSettings {
  int frames = 0;  // 0: no limit
  std::string screenshot;
  bool screenshotTaken = false;
  double fixedStepRate = 0.0;  // 0: the wall clock
  // Where the fixed step took over: frames drawn and the clock then (0 and 0
  // when it steps from the start).
  int fixedStepFrom = 0;
  double fixedStepBaseSeconds = 0.0;
  std::string record;
  bool seeded = false;
  unsigned seed = 0;
  std::vector<ReplayEvent> events;
  std::size_t nextEvent = 0;
  kwInputDispatch dispatch{};
};

RunSettings settings;

struct NamedKey {
  const char* name;
  bool special;
  int code;
};

const NamedKey namedKeys[] = {
    {"Escape", false, 27},
    {"Return", false, 13},
    {"Enter", false, 13},
    {"Tab", false, 9},
    {"BackSpace", false, 8},
    {"Delete", false, 127},
    {"Space", false, 32},
    {"F1", true, GLUT_KEY_F1},
    {"F2", true, GLUT_KEY_F2},
    {"F3", true, GLUT_KEY_F3},
    {"F4", true, GLUT_KEY_F4},
    {"F5", true, GLUT_KEY_F5},
    {"F6", true, GLUT_KEY_F6},
    {"F7", true, GLUT_KEY_F7},
    {"F8", true, GLUT_KEY_F8},
    {"F9", true, GLUT_KEY_F9},
    {"F10", true, GLUT_KEY_F10},
    {"F11", true, GLUT_KEY_F11},
    {"F12", true, GLUT_KEY_F12},
    {"Left", true, GLUT_KEY_LEFT},
    {"Up", true, GLUT_KEY_UP},
    {"Right", true, GLUT_KEY_RIGHT},
    {"Down", true, GLUT_KEY_DOWN},
    {"PageUp", true, GLUT_KEY_PAGE_UP},
    {"PageDown", true, GLUT_KEY_PAGE_DOWN},
    {"Home", true, GLUT_KEY_HOME},
    {"End", true, GLUT_KEY_END},
    {"Insert", true, GLUT_KEY_INSERT},
};

// ----------------------------------------------------------------------------
// Parsing
// ----------------------------------------------------------------------------

// An events file is read whole: a regular file of at most this many bytes,
// in lines of at most kwEventsMaxLine bytes.
constexpr long long kwEventsMaxBytes = 64LL * 1024 * 1024;
constexpr std::size_t kwEventsMaxLine = 4096;

// White space as C's isspace has it in the C locale: space, \t, \n, \v, \f, \r.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Text from a file, fit to print on one line: bytes outside printable ASCII
// are shown as \xNN.
std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out;
}

// A whole number in [low, high], nothing else in the text.
bool parseInteger(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  // A byte 0 inside the text ends strtoll early: the whole text must be read.
  if (errno != 0 || end != text.c_str() + text.size() || parsed < low || parsed > high)
    return false;
  *value = parsed;
  return true;
}

// "a", "#233" (any 8-bit code) or a key name such as "F1" or "Escape".
bool parseKey(const std::string& text, ReplayEvent* event) {
  if (text.size() == 1) {
    event->special = false;
    event->key = static_cast<unsigned char>(text[0]);
    return true;
  }
  long long code = 0;
  if (text[0] == '#' && parseInteger(text.substr(1), 0, 255, &code)) {
    event->special = false;
    event->key = static_cast<int>(code);
    return true;
  }
  for (const NamedKey& named : namedKeys) {
    if (text == named.name) {
      event->special = named.special;
      event->key = named.code;
      return true;
    }
  }
  return false;
}

// A finite decimal number, nothing else in the text, of at most a million
// either way.
bool parseAmount(const std::string& text, float* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed) ||
      std::fabs(parsed) > 1e6)
    return false;
  *value = static_cast<float>(parsed);
  return true;
}

// "scroll X Y DX DY" and "resize W H".
bool parseScrollOrResize(const std::vector<std::string>& words, ReplayEvent* event,
                         std::string* error) {
  const std::string& verb = words[1];
  const std::size_t argumentCount = words.size() - 2;
  if (verb == "scroll") {
    event->kind = EventKind::scroll;
    if (argumentCount != 4) {
      *error = "'scroll' takes x, y and the notches across and up";
      return false;
    }
    long long x = 0, y = 0;
    if (!parseInteger(words[2], INT_MIN, INT_MAX, &x) ||
        !parseInteger(words[3], INT_MIN, INT_MAX, &y)) {
      *error = "the position '" + words[2] + " " + words[3] + "' is not two whole numbers";
      return false;
    }
    if (!parseAmount(words[4], &event->scrollX) || !parseAmount(words[5], &event->scrollY)) {
      *error = "the scroll '" + words[4] + " " + words[5] +
               "' is not two numbers from -1000000 to 1000000";
      return false;
    }
    event->x = static_cast<int>(x);
    event->y = static_cast<int>(y);
    return true;
  }
  event->kind = EventKind::resize;
  if (argumentCount != 2) {
    *error = "'resize' takes a width and a height";
    return false;
  }
  long long width = 0, height = 0;
  if (!parseInteger(words[2], 1, kMaxWindowSide, &width) ||
      !parseInteger(words[3], 1, kMaxWindowSide, &height)) {
    *error = "the size '" + words[2] + " " + words[3] + "' is not two whole numbers from 1 to " +
             std::to_string(kMaxWindowSide);
    return false;
  }
  event->width = static_cast<int>(width);
  event->height = static_cast<int>(height);
  return true;
}

// The words of a line, split at white space.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) i++;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// One line "FRAME VERB ARGS", of one word at least; on failure, what was
// wrong goes to *error.
bool parseEvent(const std::vector<std::string>& words, ReplayEvent* event, std::string* error) {
  long long frame = 0;
  if (!parseInteger(words[0], 1, INT_MAX, &frame)) {
    *error = "the frame '" + words[0] + "' is not a whole number from 1";
    return false;
  }
  event->frame = static_cast<int>(frame);
  if (words.size() < 2) {
    *error = "no event after the frame";
    return false;
  }
  const std::string& verb = words[1];
  const std::size_t argumentCount = words.size() - 2;
  if (verb == "key" || verb == "release") {
    event->kind = verb == "key" ? EventKind::key : EventKind::release;
    if (argumentCount != 1) {
      *error = "'" + verb + "' takes one key";
      return false;
    }
    if (!parseKey(words[2], event)) {
      *error = "unknown key '" + words[2] + "'";
      return false;
    }
    return true;
  }
  if (verb == "scroll" || verb == "resize") return parseScrollOrResize(words, event, error);

  struct Pointer {
    const char* verb;
    EventKind kind;
    bool hasButton;
  };
  static const Pointer pointerVerbs[] = {{"move", EventKind::move, false},
                                         {"press", EventKind::press, true},
                                         {"drag", EventKind::drag, true},
                                         {"unpress", EventKind::unpress, true}};
  for (const Pointer& pointer : pointerVerbs) {
    if (verb != pointer.verb) continue;
    event->kind = pointer.kind;
    const std::size_t wanted = pointer.hasButton ? 3 : 2;
    if (argumentCount != wanted) {
      *error = "'" + verb + "' takes " + (pointer.hasButton ? "x, y and a button" : "x and y");
      return false;
    }
    long long x = 0, y = 0, button = 0;
    if (!parseInteger(words[2], INT_MIN, INT_MAX, &x) ||
        !parseInteger(words[3], INT_MIN, INT_MAX, &y)) {
      *error = "the position '" + words[2] + " " + words[3] + "' is not two whole numbers";
      return false;
    }
    if (pointer.hasButton && !parseInteger(words[4], 0, 2, &button)) {
      *error = "the button '" + words[4] + "' is not 0, 1 or 2";
      return false;
    }
    event->x = static_cast<int>(x);
    event->y = static_cast<int>(y);
    event->button = static_cast<int>(button);
    return true;
  }
  *error = "unknown event '" + verb + "'";
  return false;
}

// The whole of an events file into *text; false after printing why not.
bool readEventsFile(const char* path, std::string* text) {
  const std::string shown = printable(path);
  auto refuse = [&](const char* why) {
    kwLogOut(KW_LOG_ERROR, "kitewire: KITEWIRE_EVENTS: cannot read %s: %s\n", shown.c_str(), why);
    return false;
  };
  // Not blocking: a FIFO opens at once and is then refused with the rest.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(std::strerror(errno));
  struct stat info {};
  bool ok = false;
  if (fstat(fd, &info) != 0) {
    refuse(std::strerror(errno));
  } else if (S_ISDIR(info.st_mode)) {
    refuse("it is a folder, not a file");
  } else if (!S_ISREG(info.st_mode)) {
    refuse("it is not a regular file (a pipe, a device or a socket)");
  } else if (info.st_size > kwEventsMaxBytes) {
    refuse("it is larger than 64 MB");
  } else {
    // The size is read as it stands; a file that grows meanwhile is cut there.
    text->resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    ok = true;
    while (done < text->size()) {
      const ssize_t got = ::read(fd, &(*text)[done], text->size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ok = refuse(std::strerror(errno));
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    text->resize(done);
  }
  ::close(fd);
  return ok;
}

bool loadEvents(const char* path) {
  std::string text;
  if (!readEventsFile(path, &text)) return false;
  const std::string shown = printable(path);
  int lineNumber = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++lineNumber;
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t length = end - at;
    std::string error;
    if (length > kwEventsMaxLine) {
      error = "the line is longer than " + std::to_string(kwEventsMaxLine) + " bytes";
    } else {
      const std::vector<std::string> words = splitWords(text.substr(at, length));
      ReplayEvent event{};
      if (!words.empty() && words[0][0] != '#') {
        if (parseEvent(words, &event, &error)) settings.events.push_back(event);
      }
    }
    if (!error.empty()) {
      kwLogOut(KW_LOG_ERROR, "kitewire: KITEWIRE_EVENTS %s line %d: %s\n", shown.c_str(),
               lineNumber, printable(error).c_str());
      return false;
    }
    at = end + 1;
  }
  // Lines may come in any order; events of one frame keep theirs.
  std::stable_sort(settings.events.begin(), settings.events.end(),
                   [](const ReplayEvent& a, const ReplayEvent& b) { return a.frame < b.frame; });
  return true;
}

void warnIgnored(const char* name, const char* value, const char* expected) {
  kwLogOut(KW_LOG_WARNING, "kitewire: %s=%s is not %s; ignored\n", name, value, expected);
}

// ----------------------------------------------------------------------------
// Replay and screenshot
// ----------------------------------------------------------------------------

void deliver(const ReplayEvent& event, const kwInputDispatch& to) {
  const int x = event.x, y = event.y;
  switch (event.kind) {
    case EventKind::key:
      if (event.special) {
        to.specialDown(event.key, 0, 0);
      } else {
        to.keyDown(static_cast<unsigned char>(event.key), 0, 0);
      }
      break;
    case EventKind::release:
      if (event.special) {
        to.specialUp(event.key, 0, 0);
      } else {
        to.keyUp(static_cast<unsigned char>(event.key), 0, 0);
      }
      break;
    case EventKind::move:
      to.move(x, y);
      break;
    case EventKind::press:
      to.button(event.button, GLUT_DOWN, x, y);
      break;
    case EventKind::drag:
      to.drag(x, y);
      break;
    case EventKind::unpress:
      to.button(event.button, GLUT_UP, x, y);
      break;
    case EventKind::scroll:
      to.scroll(x, y, event.scrollX, event.scrollY);
      break;
    case EventKind::resize:
      to.resize(event.width, event.height);
      break;
  }
}

void saveScreenshot(GLenum buffer) {
  settings.screenshotTaken = true;
  std::string path = settings.screenshot;
  // An absolute path, so the data-folder rule of the image layer leaves it be.
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  GLint previous = GL_BACK;
  glGetIntegerv(GL_READ_BUFFER, &previous);
  glReadBuffer(buffer);
  kwImage image;
  image.setUseTexture(false);
  image.grabScreen(0, 0, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
  glReadBuffer(static_cast<GLenum>(previous));
  if (image.width == 0) {
    kwLogOut(KW_LOG_ERROR, "kitewire: KITEWIRE_SCREENSHOT: the window could not be read\n");
    return;
  }
  image.save(path);
  if (access(path.c_str(), F_OK) != 0) {
    kwLogOut(KW_LOG_ERROR, "kitewire: KITEWIRE_SCREENSHOT: could not write %s\n", path.c_str());
  }
}

}  // namespace

// ----------------------------------------------------------------------------
// Internal interface
// ----------------------------------------------------------------------------

bool kwRunSettingsStart(const kwInputDispatch& dispatch) {
  settings = RunSettings{};
  settings.dispatch = dispatch;
  long long number = 0;

  if (const char* value = std::getenv("KITEWIRE_FRAMES")) {
    if (parseInteger(value, 1, INT_MAX, &number)) {
      settings.frames = static_cast<int>(number);
    } else {
      warnIgnored("KITEWIRE_FRAMES", value, "a whole number from 1");
    }
  }
  if (const char* value = std::getenv("KITEWIRE_SCREENSHOT")) {
    const std::size_t length = std::strlen(value);
    if (length > 4 && strcasecmp(value + length - 4, ".png") == 0) {
      settings.screenshot = value;
    } else {
      warnIgnored("KITEWIRE_SCREENSHOT", value, "a file name ending in .png");
    }
  }
  if (const char* value = std::getenv("KITEWIRE_FIXED_STEP")) {
    char* end = nullptr;
    errno = 0;
    const double rate = std::strtod(value, &end);
    if (*value != '\0' && *end == '\0' && errno == 0 && std::isfinite(rate) && rate >= 0.001 &&
        rate <= 1e6) {
      settings.fixedStepRate = rate;
    } else {
      warnIgnored("KITEWIRE_FIXED_STEP", value,
                  "a number of frames per second from 0.001 to 1000000");
    }
  }
  if (const char* value = std::getenv("KITEWIRE_RECORD")) {
    if (*value == '\0') {
      warnIgnored("KITEWIRE_RECORD", value, "a file name");
    } else {
      settings.record = value;
    }
  }
  double recordRate = 0.0;
  if (const char* value = std::getenv("KITEWIRE_RECORD_FPS")) {
    char* end = nullptr;
    errno = 0;
    const double rate = std::strtod(value, &end);
    if (*value != '\0' && *end == '\0' && errno == 0 && std::isfinite(rate) && rate >= 0.001 &&
        rate <= 1e6) {
      recordRate = rate;
    } else {
      warnIgnored("KITEWIRE_RECORD_FPS", value, "a number of frames per second from 0.001 to 1000000");
    }
  }
  // A recording steps the clock: the movie's frame rate is the step's.
  if (!settings.record.empty() && settings.fixedStepRate == 0.0) {
    settings.fixedStepRate = recordRate > 0.0 ? recordRate : 60.0;
    kwLogOut(KW_LOG_NOTICE, "kitewire: recording on a fixed step of %g frames a second (KITEWIRE_FIXED_STEP)\n",
                settings.fixedStepRate);
  } else if (!settings.record.empty() && recordRate > 0.0 && recordRate != settings.fixedStepRate) {
    kwLogOut(KW_LOG_WARNING, "kitewire: KITEWIRE_RECORD_FPS=%g is not the fixed step's %g; the recording takes the step's\n",
                recordRate, settings.fixedStepRate);
  }
  if (const char* value = std::getenv("KITEWIRE_SEED")) {
    if (parseInteger(value, INT_MIN, UINT_MAX, &number)) {
      settings.seeded = true;
      settings.seed = static_cast<unsigned>(number);
    } else {
      warnIgnored("KITEWIRE_SEED", value, "a 32-bit whole number");
    }
  }
  if (const char* value = std::getenv("KITEWIRE_EVENTS")) {
    if (*value == '\0') {
      warnIgnored("KITEWIRE_EVENTS", value, "a file name");
    } else if (!loadEvents(value)) {
      return false;
    }
  }
  return true;
}

bool kwRunSettingsFixedStep() { return settings.fixedStepRate > 0.0; }

void kwRunSettingsStartFixedStep(double rate, int framesDrawn, double secondsNow) {
  if (settings.fixedStepRate > 0.0) return;
  settings.fixedStepRate = rate;
  settings.fixedStepFrom = framesDrawn;
  settings.fixedStepBaseSeconds = secondsNow;
}

int kwFixedStepMillis(int framesDrawn) {
  // A slow step reaches int's end after a few thousand frames: it stays there.
  const double millis =
      std::floor(settings.fixedStepBaseSeconds * 1000.0 +
                 (framesDrawn - settings.fixedStepFrom) * 1000.0 / settings.fixedStepRate);
  return millis < INT_MAX ? static_cast<int>(millis) : INT_MAX;
}

double kwFixedStepSeconds(int framesDrawn) {
  return settings.fixedStepBaseSeconds + (framesDrawn - settings.fixedStepFrom) / settings.fixedStepRate;
}

int kwRunSettingsFrames() { return settings.frames; }

const std::string& kwRunSettingsRecordPath() { return settings.record; }

double kwFixedStepRate() { return settings.fixedStepRate; }

bool kwRunSettingsSeed(unsigned* seed) {
  if (!settings.seeded) return false;
  *seed = settings.seed;
  return true;
}

void kwRunSettingsBeforeUpdate(int frame) {
  while (settings.nextEvent < settings.events.size() &&
         settings.events[settings.nextEvent].frame <= frame) {
    // Advance first: a delivered Escape leaves the process from inside.
    const ReplayEvent& event = settings.events[settings.nextEvent++];
    deliver(event, settings.dispatch);
  }
}

bool kwRunSettingsBeforeSwap(int frame) {
  if (settings.frames == 0 || frame < settings.frames) return false;
  if (!settings.screenshot.empty() && !settings.screenshotTaken) saveScreenshot(GL_BACK);
  return true;
}

void kwRunSettingsAtExit(bool insideDraw) {
  if (settings.screenshot.empty() || settings.screenshotTaken) return;
  if (glutGetWindow() == 0) return;
  saveScreenshot(insideDraw ? GL_BACK : GL_FRONT);
}
