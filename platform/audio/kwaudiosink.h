// Where a mixer's frames go: the one seam below the sound engine's mixer and
// a movie's sound. An output pulls interleaved stereo floats from a render
// callback, at a rate it chooses, on a thread of its own (or, offline, on the
// caller's), until it is destroyed.
//
// Outputs, each a small file beside this one:
//   - JACK (kwjacksink.cpp), over libjack: a client of its own with two
//     output ports joined to the system's playback ports. When its server
//     goes away it falls back to the timer by itself, with one line;
//   - a device (kwdevicesink.cpp), over RtAudio: ALSA or PulseAudio, never
//     JACK, whose RtAudio back end can end the process when its server dies;
//   - the timer (kwtimersink.cpp): a thread that pulls blocks at real time
//     into nothing, so positions advance and sounds end without a device;
//   - offline (kwofflinesink.cpp): pulls only when asked, for tests and
//     benchmarks;
//   - stepped (kwstepsink.cpp): pulled by the frame loop once a frame, on the
//     main thread, under a fixed step (kwaudiostep.h). The system's output
//     is this one once the step is on.
//
// What the callers rely on: render is never called on two threads at once,
// and never again once the output's destructor has returned. The render
// callback must not block: it runs on a real-time thread. Outputs print only
// the line given for a fallback; failures to open are left to the caller.
// What the libraries below say goes to the logger at verbose level.
#pragma once

#include <memory>
#include <string>

// Fills out with frames interleaved stereo frames.
using kwAudioRender = void (*)(float* out, int frames, void* user);

struct kwAudioSinkOptions {
  std::string name;  // JACK's client name; must differ from the server's
  kwAudioRender render = nullptr;
  void* user = nullptr;
  int preferredRate = 44100;  // where the output lets us choose
  int blockFrames = 512;      // a device's block; JACK and the timer keep their own
  std::string fallbackLine;   // printed when a lost server leaves the timer in charge
};

class kwAudioSink {
 public:
  virtual ~kwAudioSink() = default;
  // Frames per second.
  virtual int rate() const = 0;
  // Whether frames go nowhere: the timer, from the start or since a fallback.
  virtual bool silent() const = 0;
  // Whether the output lost its server and the timer took over.
  virtual bool fellBack() const { return false; }
  // Whether the frame loop pulls it (the stepped output).
  virtual bool stepped() const { return false; }
};

// The offline output: render runs only through pull, on the caller's thread.
class kwOfflineSink : public kwAudioSink {
 public:
  explicit kwOfflineSink(const kwAudioSinkOptions& options);
  int rate() const override { return rate_; }
  bool silent() const override { return true; }
  // Renders frames stereo frames into out.
  void pull(float* out, int frames);

 private:
  kwAudioRender render_;
  void* user_;
  int rate_;
};

// Each is null when its system is not there (no JACK server answering, no
// device), or refuses to open; *busy, when given, says whether a server was
// there and refused (worth another try). None starts a server.
std::unique_ptr<kwAudioSink> kwOpenJackSink(const kwAudioSinkOptions& options,
                                            bool* busy = nullptr);
std::unique_ptr<kwAudioSink> kwOpenDeviceSink(const kwAudioSinkOptions& options,
                                              bool* busy = nullptr);
std::unique_ptr<kwAudioSink> kwOpenTimerSink(const kwAudioSinkOptions& options);
// The stepped output; render then runs on the main thread, inside
// kwAudioStepFrame, at kwAudioStepRate.
std::unique_ptr<kwAudioSink> kwOpenStepSink(const kwAudioSinkOptions& options);

// The system's output: the stepped one under a fixed step (kwAudioStepActive),
// else JACK when a server answers, else an RtAudio device, else null. A server
// that answers but refuses is tried three times.
std::unique_ptr<kwAudioSink> kwOpenSystemSink(const kwAudioSinkOptions& options);

// Routes what ALSA and libjack print to the logger at verbose level (once
// for the process; kwaudiolibrarylog.cpp). Every output, and the sound
// stream, calls it before reaching those libraries.
void kwAudioLibrariesToLog();
