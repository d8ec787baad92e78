// The audio stream's cost and its reliability.
//
// BM_EmptyCallback / BM_FrameworkCallback: one duplex stereo block through an
// empty RtAudio callback, and through the framework's callback with empty
// handlers, in the same run; the difference is the framework's own work per
// block (the zeroing of the input and of the output's input part).
//
// BM_MissedBlocks: ten seconds of a duplex stream on the JACK dummy server at
// 64, 256 and 1024 frames with handlers that only count; "missed" counts the
// blocks RtAudio flagged with an input overflow or output underflow (zero
// expected), "blocks" what arrived against "expected" from the clock.
// BM_MissedBlocksRawRtAudio does the same with a bare RtAudio stream whose
// callback only counts, as the baseline for what the machine allows. They
// changes the server's period, so it runs only under the private server of
// scripts/with-test-servers.sh:
//   bash scripts/with-test-servers.sh build/bench/sound_stream_bench
#include <RtAudio.h>
#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kitewire.h"
#include "sound/kwsoundstreamstate.h"

namespace {

using Callback = int (*)(void*, void*, unsigned int, double, unsigned int, void*);

int emptyCallback(void*, void*, unsigned int, double, unsigned int, void*) { return 0; }

class CountingApp : public kwSimpleApp {
 public:
  void audioReceived(float*, int, int) override {}
  void audioRequested(float*, int, int) override { blocks.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<long> blocks{0};
};

class EmptyApp : public kwSimpleApp {};

// Calls the callback through a pointer the compiler cannot see through, on
// stereo input and output blocks of the given size.
void runBlocks(benchmark::State& state, Callback callback) {
  const unsigned frames = static_cast<unsigned>(state.range(0));
  std::vector<float> input(frames * 2, 0.1f), output(frames * 2, 0.0f);
  Callback volatile call = callback;
  for (auto _ : state) {
    call(output.data(), input.data(), frames, 0.0, 0, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EmptyCallback(benchmark::State& state) { runBlocks(state, emptyCallback); }

void BM_FrameworkCallback(benchmark::State& state) {
  EmptyApp app;
  kwSoundStreamState& stream = kwSoundStream();
  stream.streamApp = &app;
  stream.streamInputChannels = 2;
  stream.streamOutputChannels = 2;
  stream.delivering = true;
  runBlocks(state, kwSoundStreamCallback);
  stream.delivering = false;
  stream.streamApp = nullptr;
  stream.streamInputChannels = 0;
  stream.streamOutputChannels = 0;
}

// Sets the JACK server's period; false when the server cannot be reached.
bool setServerPeriod(int frames) {
  jack_client_t* client = jack_client_open("kwbench", JackNoStartServer, nullptr);
  if (!client) return false;
  const bool done = jack_set_buffer_size(client, static_cast<jack_nframes_t>(frames)) == 0;
  jack_client_close(client);
  return done;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::atomic<long> rawBlocks{0};
std::atomic<long> rawMissed{0};

int countingCallback(void*, void*, unsigned int, double, RtAudioStreamStatus status, void*) {
  rawBlocks.fetch_add(1, std::memory_order_relaxed);
  if (status) rawMissed.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// Ten seconds of a duplex stereo stream at the given period, through the
// framework or through RtAudio alone; reports the counters.
void runTenSeconds(benchmark::State& state, bool framework) {
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  if (!server || std::string(server).rfind("kitewire-test-", 0) != 0) {
    state.SkipWithError("needs the private JACK server of scripts/with-test-servers.sh");
    return;
  }
  const int frames = static_cast<int>(state.range(0));
  if (!setServerPeriod(frames)) {
    state.SkipWithError("cannot set the JACK server's period");
    return;
  }
  CountingApp app;
  long blocks = 0, missed = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (framework) {
      kwSoundStreamSetup(2, 2, app, 44100, frames, 4);
      const long before = app.blocks.load();
      const auto start = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(10));
      blocks = app.blocks.load() - before;
      seconds = secondsSince(start);
      kwSoundStreamClose();
      missed = kwSoundStream().missedBlocks.load();
    } else {
      rawBlocks = 0;
      rawMissed = 0;
      RtAudio audio;
      RtAudio::StreamParameters out, in;
      out.deviceId = audio.getDefaultOutputDevice();
      in.deviceId = audio.getDefaultInputDevice();
      out.nChannels = in.nChannels = 2;
      RtAudio::StreamOptions options;
      options.numberOfBuffers = 4;
      options.streamName = "kwbenchraw";
      unsigned int bufferFrames = static_cast<unsigned>(frames);
      audio.openStream(&out, &in, RTAUDIO_FLOAT32, 44100, &bufferFrames, countingCallback, nullptr,
                       &options);
      audio.startStream();
      const long before = rawBlocks.load();
      const auto start = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(10));
      blocks = rawBlocks.load() - before;
      seconds = secondsSince(start);
      audio.stopStream();
      audio.closeStream();
      missed = rawMissed.load();
    }
  }
  setServerPeriod(256);
  state.counters["missed"] = static_cast<double>(missed);
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["expected"] = seconds * 44100.0 / frames;
}

void BM_MissedBlocksRawRtAudio(benchmark::State& state) { runTenSeconds(state, false); }
void BM_MissedBlocks(benchmark::State& state) { runTenSeconds(state, true); }

}  // namespace

BENCHMARK(BM_EmptyCallback)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_FrameworkCallback)->Arg(64)->Arg(256)->Arg(1024);
// One ten-second run per block size, timed by the wall clock.
void tenSecondRuns(benchmark::internal::Benchmark* b) {
  b->Arg(64)->Arg(256)->Arg(1024)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
}
BENCHMARK(BM_MissedBlocksRawRtAudio)->Apply(tenSecondRuns);
BENCHMARK(BM_MissedBlocks)->Apply(tenSecondRuns);

BENCHMARK_MAIN();
