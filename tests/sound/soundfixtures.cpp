/*
 * Builds sound fixtures for the tests: a fixed table of six libsndfile formats, a temporary folder
 * under /tmp that is removed recursively on destruction, and helpers to write generated samples as
 * a sound file and read one back. writeSound asks sample(frame, channel) for every sample, fills
 * one interleaved buffer and writes it in a single call; sine supplies such a generator. When
 * mkdtemp fails the path stays empty, file() still builds "/name" paths and the destructor removes
 * nothing.
 */
#include "soundfixtures.h"

#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace kwtest {

const std::vector<SoundFormat>& soundFormats() {
  // Built once on first call; the returned reference stays valid for the whole run.
  static const std::vector<SoundFormat> formats = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav", true},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff", false},
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac", false},
      {"vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg", false},
      {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "opus", false},
      {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "mp3", false},
  };
  return formats;
}

TempFolder::TempFolder() {
  char pattern[] = "/tmp/kwsound-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place with the folder it created.
  if (mkdtemp(pattern)) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::writeBytes(const std::string& name, const std::string& bytes) const {
  const std::string path = file(name);
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  return path;
}

bool writeSound(const std::string& path, int format, int rate, int channels, long frames,
                const std::function<float(long, int)>& sample) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  // Interleaved: with 2 channels, frame 3 channel 1 lands at index 7.
  std::vector<float> data(static_cast<size_t>(frames) * channels);
  for (long i = 0; i < frames; i++) {
    for (int c = 0; c < channels; c++) data[i * channels + c] = sample(i, c);
  }
  const bool written = sf_writef_float(file, data.data(), frames) == frames;
  // The file is closed even after a short write; success needs both.
  return sf_close(file) == 0 && written;
}

std::function<float(long, int)> sine(double frequency, int rate, float amplitude) {
  return [=](long frame, int) {
    // The channel is ignored, so every channel carries the same wave; 441 Hz at 44100 gives a
    // period of 100 frames.
    return amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * frame / rate));
  };
}

std::vector<float> readSound(const std::string& path, int* channels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> data;
  std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
  sf_count_t got;
  while ((got = sf_readf_float(file, chunk.data(), 4096)) > 0) {
    // The last read may be partial, so only got times channels samples are copied.
    data.insert(data.end(), chunk.begin(), chunk.begin() + got * info.channels);
  }
  sf_close(file);
  // On an open failure the result is empty and *channels is left untouched.
  if (channels) *channels = info.channels;
  return data;
}

}  // namespace kwtest
