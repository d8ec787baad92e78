// Sound files for the sound tests, written at test time with libsndfile into
// a temporary folder that goes away with the fixture.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kwtest {

// What to write: a container and encoding (libsndfile's SF_FORMAT_* bits), a
// file extension, and whether decoding gives back exactly what was written.
struct SoundFormat {
  const char* name;
  int format;
  const char* extension;
  bool lossless;
};

// WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3.
const std::vector<SoundFormat>& soundFormats();

// A temporary folder with files in it; removed, files and all, on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes into a file of the folder and returns its path.
  std::string writeBytes(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// Writes frames x channels samples made by sample(frame, channel) as a sound
// file; false when libsndfile refuses.
bool writeSound(const std::string& path, int format, int rate, int channels, long frames,
                const std::function<float(long, int)>& sample);

// A sine of the given frequency and amplitude on every channel.
std::function<float(long, int)> sine(double frequency, int rate, float amplitude);

// Every frame of a file as libsndfile decodes it, interleaved.
std::vector<float> readSound(const std::string& path, int* channels = nullptr);

}  // namespace kwtest
