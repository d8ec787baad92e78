// The stepped clock: the frame loop's stand-in for an audio device. Each
// frame it asks every stepped output for exactly that frame's frames, sums
// them and hands the sum to the tap. Depends on nothing but the standard
// library; the sources resample to kwAudioStepRate themselves.
#include "platform/audio/kwaudiostep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr int kStepRate = 44100;
// A frame longer than this (a step slower than about 1.5 s) is mixed and
// handed to the tap in several pieces.
constexpr long long kMaxChunk = 1 << 16;

struct Source {
  kwAudioStepRender render;
  void* user;
};

struct Listener {
  kwAudioStepListener listener;
  void* user;
};

struct StepClock {
  std::atomic<bool> active{false};
  double framesPerSecond = 0;
  long long frames = 0;    // frames of the loop mixed since the start
  long long samples = 0;   // sample frames mixed since the start
  long long frameEnd = 0;  // where the frame being mixed ends
  long long pieceEnd = 0;  // where the piece of it being mixed ends

  // Sources may come and go on their own threads, and on the main thread
  // from inside a render (an application that closes its stream from its
  // handler): a removal during a mix only empties the entry.
  std::recursive_mutex sourcesMutex;
  std::vector<Source> sources;
  bool mixing = false;  // under sourcesMutex
  std::mutex listenersMutex;
  std::vector<Listener> listeners;

  kwAudioStepTap tap = nullptr;
  void* tapUser = nullptr;

  std::vector<float> mix;
  std::vector<float> scratch;
};

StepClock& stepClock() {
  // Never destroyed: outputs may leave after static destructors have run.
  static StepClock* const instance = new StepClock;
  return *instance;
}

// The sample at which frame number frame (from 0) of the step ends.
long long frameEnd(long long frame, double framesPerSecond) {
  return static_cast<long long>(
      std::floor(static_cast<long double>(frame) * kStepRate / framesPerSecond + 0.5L));
}

}  // namespace

void kwAudioStepStart(double framesPerSecond) {
  StepClock& step = stepClock();
  if (step.active.load(std::memory_order_acquire)) return;
  if (!(framesPerSecond >= 0.001 && framesPerSecond <= 1000000)) return;
  step.framesPerSecond = framesPerSecond;
  step.frames = 0;
  step.samples = 0;
  step.frameEnd = 0;
  step.pieceEnd = 0;
  step.active.store(true, std::memory_order_release);
  // Listeners may add and remove sources, never listeners.
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(step.listenersMutex);
    listeners = step.listeners;
  }
  for (const Listener& listener : listeners) listener.listener(listener.user);
}

bool kwAudioStepActive() { return stepClock().active.load(std::memory_order_acquire); }

int kwAudioStepRate() { return kStepRate; }

void kwAudioStepFrame() {
  StepClock& step = stepClock();
  if (!step.active.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> lock(step.sourcesMutex);
  step.frames++;
  const long long end = frameEnd(step.frames, step.framesPerSecond);
  step.frameEnd = end;
  while (step.samples < end) {
    const int frames = static_cast<int>(std::min(end - step.samples, kMaxChunk));
    step.pieceEnd = step.samples + frames;
    const size_t floats = static_cast<size_t>(frames) * 2;
    step.mix.assign(floats, 0.0f);
    step.scratch.resize(floats);
    step.mixing = true;
    for (size_t s = 0; s < step.sources.size(); s++) {
      const Source source = step.sources[s];  // the vector may grow meanwhile
      if (!source.render) continue;
      std::fill(step.scratch.begin(), step.scratch.end(), 0.0f);
      source.render(step.scratch.data(), frames, source.user);
      for (size_t i = 0; i < floats; i++) step.mix[i] += step.scratch[i];
    }
    step.mixing = false;
    auto& sources = step.sources;
    sources.erase(
        std::remove_if(sources.begin(), sources.end(), [](const Source& s) { return !s.render; }),
        sources.end());
    if (step.tap) step.tap(step.mix.data(), frames, step.tapUser);
    step.samples += frames;
  }
}

long long kwAudioStepEnd(int rate) {
  StepClock& step = stepClock();
  std::lock_guard<std::recursive_mutex> lock(step.sourcesMutex);
  if (step.pieceEnd == step.frameEnd) {
    return static_cast<long long>(
        std::floor(static_cast<long double>(step.frames) * rate / step.framesPerSecond + 0.5L));
  }
  return static_cast<long long>(
      std::floor(static_cast<long double>(step.pieceEnd) * rate / kStepRate + 0.5L));
}

void kwAudioStepSetTap(kwAudioStepTap tap, void* user) {
  StepClock& step = stepClock();
  std::lock_guard<std::recursive_mutex> lock(step.sourcesMutex);
  step.tap = tap;
  step.tapUser = tap ? user : nullptr;
}

void kwAudioStepAddSource(kwAudioStepRender render, void* user) {
  StepClock& step = stepClock();
  std::lock_guard<std::recursive_mutex> lock(step.sourcesMutex);
  step.sources.push_back({render, user});
}

void kwAudioStepRemoveSource(kwAudioStepRender render, void* user) {
  StepClock& step = stepClock();
  std::lock_guard<std::recursive_mutex> lock(step.sourcesMutex);
  auto& sources = step.sources;
  for (Source& source : sources) {
    if (source.render == render && source.user == user) source = Source{nullptr, nullptr};
  }
  if (!step.mixing) {
    sources.erase(
        std::remove_if(sources.begin(), sources.end(), [](const Source& s) { return !s.render; }),
        sources.end());
  }
}

void kwAudioStepListen(kwAudioStepListener listener, void* user) {
  StepClock& step = stepClock();
  std::lock_guard<std::mutex> lock(step.listenersMutex);
  step.listeners.push_back({listener, user});
}

void kwAudioStepUnlisten(kwAudioStepListener listener, void* user) {
  StepClock& step = stepClock();
  std::lock_guard<std::mutex> lock(step.listenersMutex);
  auto& listeners = step.listeners;
  listeners.erase(
      std::remove_if(listeners.begin(), listeners.end(),
                     [&](const Listener& l) { return l.listener == listener && l.user == user; }),
      listeners.end());
}

long long kwAudioStepSampleFrames() { return stepClock().samples; }

void kwAudioStepRestart(double framesPerSecond) {
  StepClock& step = stepClock();
  if (!step.active.load(std::memory_order_acquire)) return;
  if (!(framesPerSecond >= 0.001 && framesPerSecond <= 1000000)) return;
  std::lock_guard<std::recursive_mutex> lock(step.sourcesMutex);
  step.framesPerSecond = framesPerSecond;
  step.frames = 0;
  step.samples = 0;
  step.frameEnd = 0;
  step.pieceEnd = 0;
}
