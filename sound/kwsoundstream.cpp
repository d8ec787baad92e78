// The audio stream over RtAudio 5.
//
// Depends on RtAudio (JACK, PulseAudio or ALSA underneath) and on the exit
// routine's audio-stream step. Does no audio processing of its own: the
// callback forwards RtAudio's blocks to the application, clearing what the
// handler contract says is cleared, and allocates and copies nothing.
// RtAudio numbers devices from 0 and takes separate input and output buffers;
// the listing numbers devices from 1, and the callback hands the output block
// to audioRequested with its input part zeroed, as one shared buffer would be.
//
// An audio server can vanish under a running stream (JACK killed or
// restarted). RtAudio then closes the stream from a thread of its own, and any
// call of ours on it would race with that close; and RtAudio 5's JACK stop
// waits for a block that may never come, on a condition that its own close
// destroys. So a running stream is touched again only when a block shows that
// its server still answers; otherwise it is dropped untouched. A JACK stream
// is stopped by aborting it, which does not wait for a block, and no stop or
// close waits on RtAudio without a bound: one that does not finish in time is
// left to finish on its own thread. Blocks stop reaching the application the
// moment a close begins.
#include "sound/kwsoundstream.h"

#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/audio/kwaudiosink.h"
#include "platform/audio/kwaudiostep.h"
#include "platform/log/kwlogcore.h"
#include "sound/kwsoundstreamstate.h"
#include "sound/kwsoundstreamstep.h"
#include "utils/kwexitsteps.h"
#include "utils/kwmath.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

kwSoundStreamState stream;

// JACK's client name for the stream. It must differ from the server's name:
// closing a client named like its server removes the server's socket.
const char* const streamName = "kitewire";

bool streamOpen() { return stream.streamAudio && stream.streamAudio->isStreamOpen(); }

// Prints an error RtAudio threw as its own message routine would, on
// standard error between blank lines.
void sayRtAudioError(const RtAudioError& error) {
  kwLogErr(KW_LOG_ERROR, "\n%s\n\n", error.what());
}

// Runs RtAudio calls; an error they throw is printed and ends the call.
template <typename Calls>
void guarded(Calls calls) {
  try {
    calls();
  } catch (const RtAudioError& error) {
    sayRtAudioError(error);
  }
}

// ----------------------------------------------------------------------------
// Finding the devices
// ----------------------------------------------------------------------------

// A new RtAudio instance on the first audio system that has devices, or null
// when none has any (no JACK or PulseAudio server running, no sound card).
// Looking for them, RtAudio and the libraries below it report every system
// they fail to reach; those reports are verbose, and the caller says once
// that nothing was found.
std::unique_ptr<RtAudio> findAudioDevices() {
  kwAudioLibrariesToLog();
  kwLogCerrCapture rtAudioSays(KW_LOG_VERBOSE);
  std::unique_ptr<RtAudio> audio;
  try {
    audio = std::make_unique<RtAudio>(RtAudio::UNSPECIFIED);
    if (audio->getDeviceCount() == 0) audio.reset();
  } catch (const RtAudioError&) {
    audio.reset();
  }
  return audio;
}

// ----------------------------------------------------------------------------
// Waiting on RtAudio with a bound
// ----------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

long long nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// How long the stream's buffered blocks take to play out.
std::chrono::milliseconds drainTime() {
  const long long frames =
      static_cast<long long>(stream.bufferSize) * (std::max(stream.numberOfBuffers, 1) + 1);
  return std::chrono::milliseconds(frames * 1000 / std::max(stream.sampleRate, 1));
}

// Whether the running stream's server still answers: a block arrives after
// the call, within twice the time the stream's buffers hold (half a second at
// least). Blocks must still be delivered, so that each one is stamped.
bool blocksStillCome() {
  const long long asked = nowNanos();
  const auto deadline = Clock::now() + std::max<std::chrono::milliseconds>(
                                           std::chrono::milliseconds(500), 2 * drainTime());
  while (Clock::now() < deadline) {
    if (stream.lastBlockNanos.load() >= asked) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Instances given up on: kept reachable, never deleted, because RtAudio's own
// threads may still use them.
std::vector<RtAudio*>* const droppedStreams = new std::vector<RtAudio*>;

// Gives up on the stream: no more RtAudio calls on it.
RtAudio* dropStream() {
  RtAudio* audio = stream.streamAudio;
  stream.streamAudio = nullptr;
  return audio;
}

void sayServerGone() {
  kwLogOut(KW_LOG_ERROR, "kwSoundStream: the audio server stopped answering; stream dropped\n");
}

// Runs work on a thread of its own and waits for it for at most limit. When
// it does not finish in time the thread is left to finish on its own, and
// false is returned.
bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> work) {
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  std::thread worker([done, work = std::move(work)] {
    work();
    std::lock_guard<std::mutex> lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  });
  bool finished;
  {
    std::unique_lock<std::mutex> lock(done->mutex);
    finished = done->changed.wait_for(lock, limit, [&] { return done->done; });
  }
  if (finished) {
    worker.join();
  } else {
    worker.detach();
  }
  return finished;
}

// Ends the open stream's claim on the application and the module state:
// once this returns, a block under way has left the handlers, and later
// blocks, should RtAudio still deliver them, return at once without reading
// anything, so a new set-up may rewrite the state while RtAudio winds the
// old stream down. A callback thread that the audio library cancels in the
// middle of a block never leaves it: the wait for it ends after two seconds.
void retireStream() {
  stream.delivering.store(false);
  stream.generation.fetch_add(1);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (stream.blocksInHand.load() > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  stream.blocksInHand.store(0);
}

void closeDeviceStream();

// The step has started under a stream that is set up: it goes on stepped,
// running or stopped as it was, and its device stream closes.
void switchToStep(void*) {
  if (!stream.setUp || kwSteppedStreamIsOpen()) return;
  const bool running = !streamOpen() || stream.streamAudio->isStreamRunning();
  closeDeviceStream();
  kwSteppedStreamOpen(*stream.streamApp, stream.streamOutputChannels, stream.streamInputChannels,
                      stream.sampleRate, stream.bufferSize, running);
}

}  // namespace

// ----------------------------------------------------------------------------
// Internal interface
// ----------------------------------------------------------------------------

kwSoundStreamState::~kwSoundStreamState() { delete streamAudio; }

kwSoundStreamState& kwSoundStream() { return stream; }

int kwSoundStreamCallback(void* output, void* input, unsigned int frames, double,
                          unsigned int status, void* userData) {
  // In hand before anything is read: a close that retires the stream then
  // waits for this block to leave, and later blocks find it retired.
  stream.blocksInHand.fetch_add(1);
  const long generation = static_cast<long>(reinterpret_cast<std::intptr_t>(userData));
  const bool current = !userData || generation == stream.generation.load();
  if (!current || !stream.delivering.load()) {
    if (current && output) {
      std::memset(output, 0,
                  sizeof(float) * frames * static_cast<unsigned>(stream.streamOutputChannels));
    }
    stream.blocksInHand.fetch_sub(1);
    return 0;
  }
  if (status & (RTAUDIO_INPUT_OVERFLOW | RTAUDIO_OUTPUT_UNDERFLOW)) {
    stream.missedBlocks.fetch_add(1, std::memory_order_relaxed);
  }
  stream.lastBlockNanos.store(nowNanos(), std::memory_order_relaxed);
  const int bufferSize = static_cast<int>(frames);
  float* out = static_cast<float*>(output);
  if (stream.streamInputChannels > 0) {
    float* in = static_cast<float*>(input);
    stream.streamApp->audioReceived(in, bufferSize, stream.streamInputChannels);
    std::memset(in, 0, sizeof(float) * frames * static_cast<unsigned>(stream.streamInputChannels));
    if (stream.streamOutputChannels > 0) {
      const int shared = std::min(stream.streamInputChannels, stream.streamOutputChannels);
      std::memset(out, 0, sizeof(float) * frames * static_cast<unsigned>(shared));
    }
  }
  if (stream.streamOutputChannels > 0) {
    stream.streamApp->audioRequested(out, bufferSize, stream.streamOutputChannels);
  }
  stream.blocksInHand.fetch_sub(1);
  return 0;
}

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

void kwSoundStreamSetup(int nOutputChannels, int nInputChannels, kwAudioHandler& app) {
  kwSoundStreamSetup(nOutputChannels, nInputChannels, app, 44100, 256, 4);
}

void kwSoundStreamSetup(int nOutputChannels, int nInputChannels, kwAudioHandler& app,
                        int sampleRate, int bufferSize, int nBuffers) {
  if (nOutputChannels < 0 || nInputChannels < 0 || sampleRate <= 0 || nBuffers < 0) {
    kwLogOut(KW_LOG_ERROR,
             "kwSoundStreamSetup: invalid stream parameters (%d out, %d in, %d Hz, %d buffers)\n",
             nOutputChannels, nInputChannels, sampleRate, nBuffers);
    return;
  }
  // The callback thread of an open stream reads the state written below.
  if (stream.streamAudio) kwSoundStreamClose();

  stream.streamInputChannels = nInputChannels;
  stream.streamOutputChannels = nOutputChannels;
  stream.streamApp = &app;
  stream.sampleRate = sampleRate;
  stream.bufferSize = kwNextPow2(bufferSize);
  stream.numberOfBuffers = nBuffers;
  stream.missedBlocks = 0;
  stream.setUp = true;
  kwSetExitStep(kwExitStep::audioStream, kwSoundStreamClose);
  if (kwAudioStepActive()) {
    kwSteppedStreamOpen(app, nOutputChannels, nInputChannels, sampleRate, stream.bufferSize, true);
    return;
  }
  static bool listening = false;
  if (!listening) kwAudioStepListen(switchToStep, nullptr);
  listening = true;

  std::unique_ptr<RtAudio> audio = findAudioDevices();
  if (!audio) {
    kwLogOut(KW_LOG_ERROR, "kwSoundStreamSetup: no audio server or device found\n");
    return;
  }
  stream.streamAudio = audio.release();
  void* const streamTicket =
      reinterpret_cast<void*>(static_cast<std::intptr_t>(++stream.generation));
  guarded([&] {
    // Each default-device lookup probes every device, which for JACK means
    // opening and closing a client per device: look up only what is used.
    RtAudio::StreamParameters outputParameters;
    if (nOutputChannels > 0) {
      outputParameters.deviceId = stream.streamAudio->getDefaultOutputDevice();
    }
    outputParameters.nChannels = static_cast<unsigned>(nOutputChannels);
    RtAudio::StreamParameters inputParameters;
    if (nInputChannels > 0) {
      inputParameters.deviceId = stream.streamAudio->getDefaultInputDevice();
    }
    inputParameters.nChannels = static_cast<unsigned>(nInputChannels);
    RtAudio::StreamOptions options;
    options.numberOfBuffers = static_cast<unsigned>(nBuffers);
    options.streamName = streamName;
    unsigned int frames = static_cast<unsigned>(stream.bufferSize);
    stream.streamAudio->openStream(nOutputChannels > 0 ? &outputParameters : nullptr,
                                   nInputChannels > 0 ? &inputParameters : nullptr, RTAUDIO_FLOAT32,
                                   static_cast<unsigned>(sampleRate), &frames,
                                   kwSoundStreamCallback, streamTicket, &options);
  });
  // A stream that failed to open has said why; there is nothing to start.
  if (!streamOpen()) return;
  stream.delivering.store(true);
  kwSoundStreamStart();
}

void kwSoundStreamStart() {
  if (kwSteppedStreamIsOpen()) {
    kwSteppedStreamStart();
    return;
  }
  if (!streamOpen() || stream.streamAudio->isStreamRunning()) return;
  guarded([] { stream.streamAudio->startStream(); });
}

void kwSoundStreamStop() {
  if (kwSteppedStreamIsOpen()) {
    kwSteppedStreamStop();
    return;
  }
  if (!streamOpen() || !stream.streamAudio->isStreamRunning()) return;
  if (!blocksStillCome()) {
    retireStream();
    droppedStreams->push_back(dropStream());
    sayServerGone();
    return;
  }
  // Off JACK a stop plays out what is buffered, and the server may vanish
  // meanwhile.
  RtAudio* audio = stream.streamAudio;
  const bool jack = audio->getCurrentApi() == RtAudio::UNIX_JACK;
  if (!finishesWithin(drainTime() + std::chrono::seconds(2), [audio, jack] {
        guarded([audio, jack] { jack ? audio->abortStream() : audio->stopStream(); });
      })) {
    retireStream();
    droppedStreams->push_back(dropStream());
    sayServerGone();
  }
}

void kwSoundStreamClose() {
  stream.setUp = false;
  kwSteppedStreamClose();
  closeDeviceStream();
}

namespace {

// Closes the stream's device side, as kwSoundStreamClose describes.
void closeDeviceStream() {
  if (!stream.streamAudio) return;
  if (stream.streamAudio->isStreamRunning() && !blocksStillCome()) {
    // RtAudio has seen the server go, or will: it closes the stream itself.
    retireStream();
    droppedStreams->push_back(dropStream());
    sayServerGone();
    return;
  }
  retireStream();
  // Whatever fails in aborting or closing, the destructor closes the stream.
  RtAudio* audio = dropStream();
  const bool finished = finishesWithin(drainTime() + std::chrono::seconds(2), [audio] {
    if (audio->isStreamOpen()) {
      guarded([audio] {
        if (audio->isStreamRunning()) audio->abortStream();
        audio->closeStream();
      });
    }
    delete audio;
  });
  if (!finished) sayServerGone();
}

}  // namespace

void kwSoundStreamListDevices() {
  std::unique_ptr<RtAudio> audio = findAudioDevices();
  if (!audio) {
    kwLogOut(KW_LOG_ERROR, "kwSoundStreamListDevices: no audio server or device found\n");
    return;
  }
  const unsigned int count = audio->getDeviceCount();
  for (unsigned int i = 0; i < count; i++) {
    RtAudio::DeviceInfo info;
    try {
      info = audio->getDeviceInfo(i);
    } catch (const RtAudioError& error) {
      sayRtAudioError(error);
      break;
    }
    std::ostringstream device;
    device << "device = " << i + 1 << " (" << info.name << ")\n";
    if (info.isDefaultOutput || info.isDefaultInput) device << "----* default ----* \n";
    device << "maximum output channels = " << info.outputChannels << "\n";
    device << "maximum input channels = " << info.inputChannels << "\n";
    device << "-----------------------------------------\n";
    kwLogText(kwLogStream::out, KW_LOG_NOTICE, device.str());
  }
}
