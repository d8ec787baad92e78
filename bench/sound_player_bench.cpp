// The sound player's mixer and spectrum.
//
// BM_Mix32Voices: 32 voices, half samples and half streams, all resampled
// (44100 and 48000 Hz sounds at speeds from 0.8 to 1.3), mixed offline in
// 512-frame blocks through the code the output's callback runs. "coreShare"
// is the time spent per second of sound: the share of one core the mixer
// takes in real time (goal: at most 0.05). BM_Mix1Voice is one such voice.
//
// BM_GetSpectrum512 against BM_BareFftw512: kwSoundGetSpectrum(512) against
// a bare FFTW execute of the same 1024-point transform plus the magnitudes
// and the log scaling, in the same run (goal: at most 1.2 times).
//   ./build/bench/sound_player_bench
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"

namespace {

constexpr int kBlock = 512;

// Sound files in a temporary folder, written once.
class Sounds {
 public:
  Sounds() {
    char pattern[] = "/tmp/kwsoundbench-XXXXXX";
    folder_ = mkdtemp(pattern);
    write("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2);
    write("b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2);
    write("c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2);
    write("d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1);
  }
  ~Sounds() {
    for (const std::string& file : files_) std::remove(file.c_str());
    rmdir(folder_.c_str());
  }
  const std::vector<std::string>& files() const { return files_; }

 private:
  void write(const char* name, int format, int rate, int channels) {
    const std::string path = folder_ + "/" + name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> data(static_cast<size_t>(rate) * 10 * channels);  // 10 s
    for (size_t i = 0; i < data.size(); i++) data[i] = 0.3f * std::sin(0.01f * i);
    sf_writef_float(file, data.data(), rate * 10);
    sf_close(file);
    files_.push_back(path);
  }
  std::string folder_;
  std::vector<std::string> files_;
};

const Sounds& sounds() {
  static Sounds instance;
  return instance;
}

void mixVoices(benchmark::State& state, int voices) {
  kwSoundSystemClose();
  kwAudioSetOutput(kwAudioOutput::offline);
  std::vector<std::unique_ptr<kwSoundPlayer>> players;
  for (int i = 0; i < voices; i++) {
    auto player = std::make_unique<kwSoundPlayer>();
    player->loadSound(sounds().files()[i % sounds().files().size()], i % 2 == 1);
    player->setLoop(true);
    player->setSpeed(0.8f + 0.5f * i / 32.0f);
    player->setPan(i / 31.0f);
    player->play();
    players.push_back(std::move(player));
  }
  std::vector<float> out(kBlock * 2);
  kwAudioRenderOffline(out.data(), kBlock);  // streams ready
  for (auto _ : state) {
    kwAudioRenderOffline(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["coreShare"] = benchmark::Counter(
      static_cast<double>(kBlock) / kwAudioOutputRate(),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  players.clear();
  kwSoundSystemClose();
}

void BM_Mix1Voice(benchmark::State& state) { mixVoices(state, 1); }
void BM_Mix32Voices(benchmark::State& state) { mixVoices(state, 32); }

void BM_GetSpectrum512(benchmark::State& state) {
  kwSoundSystemClose();
  kwAudioSetOutput(kwAudioOutput::offline);
  kwSoundPlayer player;
  player.loadSound(sounds().files()[0]);
  player.play();
  std::vector<float> out(4096 * 2);
  kwAudioRenderOffline(out.data(), 4096);
  for (auto _ : state) benchmark::DoNotOptimize(kwSoundGetSpectrum(512));
  player.unloadSound();
  kwSoundSystemClose();
}

void BM_BareFftw512(benchmark::State& state) {
  float* in = fftwf_alloc_real(1024);
  fftwf_complex* out = fftwf_alloc_complex(513);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(1024, in, out, FFTW_ESTIMATE);
  for (int i = 0; i < 1024; i++) in[i] = 0.3f * std::sin(0.01f * i);
  std::vector<float> scaled(512);
  for (auto _ : state) {
    fftwf_execute(plan);
    for (int k = 0; k < 512; k++) {
      scaled[k] = 20.0f * std::log10(std::hypot(out[k][0], out[k][1]) / 256.0f + 1.0f);
    }
    benchmark::DoNotOptimize(scaled.data());
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

}  // namespace

BENCHMARK(BM_Mix1Voice);
BENCHMARK(BM_Mix32Voices);
BENCHMARK(BM_BareFftw512);
BENCHMARK(BM_GetSpectrum512);

BENCHMARK_MAIN();
