// Writes sound_fuzzer's seed corpus: tiny sound files of every format the
// decoders read, mono and stereo, into the folder given as the argument.
// make-corpora.sh builds and runs it.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // Exactly one argument, the output folder; anything else prints the usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // format is libsndfile's container type or'ed with its sample encoding; rate is in Hz.
  struct Format {
    const char* name;
    int format;
    int rate;
  };
  const Format formats[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000},
      {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000},
      {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000},
      {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000},
      {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000},
      {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000},
  };
  int failures = 0;
  for (const Format& format : formats) {
    for (int channels = 1; channels <= 2; channels++) {
      // For example, folder "out", 2 channels and "pcm16.wav" give "out/2ch-pcm16.wav".
      const std::string path =
          std::string(argv[1]) + "/" + std::to_string(channels) + "ch-" + format.name;
      SF_INFO info{};
      info.samplerate = format.rate;
      info.channels = channels;
      info.format = format.format;
      SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
      // A format this libsndfile build cannot write is counted and skipped, so the other files are
      // still made.
      if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        failures++;
        continue;
      }
      // 400 interleaved frames, one float per channel each, so stereo holds 800 values.
      std::vector<float> data(400 * channels);
      // Amplitude 0.5 keeps samples within [-1, 1].
      for (size_t i = 0; i < data.size(); i++) data[i] = 0.5f * std::sin(0.2f * i);
      sf_writef_float(file, data.data(), 400);
      sf_close(file);
    }
  }
  // Exits with 1 if any file could not be opened for writing.
  return failures == 0 ? 0 : 1;
}
