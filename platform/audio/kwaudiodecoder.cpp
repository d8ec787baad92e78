// Sound-file decoding over libsndfile and libvorbisfile.
//
// libsndfile's frame count for MP3 can be wrong and its MP3 seeks land off
// the frame asked for: an MP3 is counted by decoding it to the end when it is
// opened, and seeks by decoding forward from the start (or from where it
// stands). Ogg Vorbis goes through libvorbisfile, whose ov_pcm_seek is exact.
#include "platform/audio/kwaudiodecoder.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Frames decoded per read when a decoder has to go through a buffer of its own.
constexpr long kChunkFrames = 1024;

// Keeps the first two of channels per frame, in place of all of them.
void keepTwoChannels(const float* in, float* out, long frames, int channels) {
  for (long i = 0; i < frames; i++) {
    out[i * 2] = in[i * channels];
    out[i * 2 + 1] = in[i * channels + 1];
  }
}

class SndfileDecoder : public kwAudioDecoder {
 public:
  ~SndfileDecoder() override {
    if (file_) sf_close(file_);
  }

  bool open(const std::string& path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_ || info.channels < 1 || info.samplerate < 1 || info.frames < 0) return false;
    fileChannels_ = info.channels;
    channels_ = std::min(info.channels, 2);
    sampleRate_ = info.samplerate;
    if (fileChannels_ > 2) buffer_.resize(static_cast<size_t>(kChunkFrames) * fileChannels_);
    mpeg_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (!mpeg_) {
      frames_ = static_cast<std::uint64_t>(info.frames);
      return true;
    }
    std::vector<float> scratch(static_cast<size_t>(kChunkFrames) * 2);
    long n;
    while ((n = read(scratch.data(), kChunkFrames)) > 0) frames_ += static_cast<std::uint64_t>(n);
    return n == 0 && rewind();
  }

  long read(float* out, long count) override {
    if (fileChannels_ <= 2) return counted(sf_readf_float(file_, out, count));
    long done = 0;
    while (done < count) {
      const long want = std::min(count - done, kChunkFrames);
      const long got = counted(sf_readf_float(file_, buffer_.data(), want));
      if (got < 0) return -1;
      keepTwoChannels(buffer_.data(), out + done * 2, got, fileChannels_);
      done += got;
      if (got < want) break;
    }
    return done;
  }

  bool seek(std::uint64_t frame) override {
    if (frame > frames_) return false;
    if (!mpeg_) {
      const sf_count_t at = sf_seek(file_, static_cast<sf_count_t>(frame), SEEK_SET);
      if (at < 0) return false;
      position_ = static_cast<std::uint64_t>(at);
      return position_ == frame;
    }
    if (frame < position_ && !rewind()) return false;
    float scratch[kChunkFrames * 2];
    while (position_ < frame) {
      const long want = static_cast<long>(std::min<std::uint64_t>(frame - position_, kChunkFrames));
      if (read(scratch, want) <= 0) return false;
    }
    return true;
  }

 private:
  // Keeps the position and turns a short read with an error into -1.
  long counted(sf_count_t frames) {
    if (frames <= 0 && sf_error(file_) != SF_ERR_NO_ERROR) return -1;
    position_ += static_cast<std::uint64_t>(std::max<sf_count_t>(frames, 0));
    return static_cast<long>(frames);
  }

  bool rewind() {
    if (sf_seek(file_, 0, SEEK_SET) != 0) return false;
    position_ = 0;
    return true;
  }

  SNDFILE* file_ = nullptr;
  int fileChannels_ = 0;
  bool mpeg_ = false;
  std::uint64_t position_ = 0;
  std::vector<float> buffer_;  // a chunk of frames with all their channels
};

class VorbisDecoder : public kwAudioDecoder {
 public:
  ~VorbisDecoder() override {
    if (opened_) ov_clear(&file_);
  }

  bool open(const std::string& path) {
    if (ov_fopen(path.c_str(), &file_) != 0) return false;
    opened_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    if (!info || info->channels < 1 || info->rate < 1 || total < 0) return false;
    channels_ = std::min(info->channels, 2);
    sampleRate_ = static_cast<int>(info->rate);
    frames_ = static_cast<std::uint64_t>(total);
    return true;
  }

  long read(float* out, long count) override {
    long done = 0;
    int holes = 0;
    while (done < count) {
      float** pcm = nullptr;
      int link = 0;
      const long got = ov_read_float(&file_, &pcm, static_cast<int>(count - done), &link);
      if (got == OV_HOLE && ++holes < 16) continue;  // a gap in the data: read on
      if (got < 0) return done > 0 ? done : -1;
      if (got == 0) break;
      const vorbis_info* info = ov_info(&file_, link);
      const int linkChannels = info ? info->channels : 1;
      for (long i = 0; i < got; i++) {
        for (int c = 0; c < channels_; c++) {
          out[(done + i) * channels_ + c] = pcm[std::min(c, linkChannels - 1)][i];
        }
      }
      done += got;
    }
    return done;
  }

  bool seek(std::uint64_t frame) override {
    if (frame > frames_) return false;
    return ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame)) == 0;
  }

 private:
  OggVorbis_File file_{};
  bool opened_ = false;
};

enum class OggKind { none, vorbis, other };

// What an Ogg file holds, from the start of its first packet: Vorbis
// (libvorbisfile's), Opus or FLAC (libsndfile's), or no Ogg at all.
OggKind oggKind(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return OggKind::none;
  char start[36] = {};
  const size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  if (got < 4 || std::memcmp(start, "OggS", 4) != 0) return OggKind::none;
  const bool opus = got >= 36 && std::memcmp(start + 28, "OpusHead", 8) == 0;
  const bool flac = got >= 33 && std::memcmp(start + 28,
                                             "\x7f"
                                             "FLAC",
                                             5) == 0;
  return opus || flac ? OggKind::other : OggKind::vorbis;
}

}  // namespace

std::unique_ptr<kwAudioDecoder> kwAudioDecoder::open(const std::string& path) {
  // Only regular files: a directory is no sound, and opening a pipe or a
  // device could block.
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  // An Ogg file that libvorbisfile refuses goes no further: libsndfile's
  // own Vorbis reader leaks on broken headers.
  if (oggKind(path) == OggKind::vorbis) {
    auto vorbis = std::make_unique<VorbisDecoder>();
    if (vorbis->open(path)) return vorbis;
    return nullptr;
  }
  auto decoder = std::make_unique<SndfileDecoder>();
  if (decoder->open(path)) return decoder;
  return nullptr;
}

std::string kwAudioDecoder::whyUnreadable(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? "not found" : std::strerror(errno);
  }
  if (S_ISDIR(status.st_mode)) return "a folder, not a sound file";
  if (!S_ISREG(status.st_mode)) return "not a regular file, so not a sound file";
  if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  if (oggKind(path) == OggKind::vorbis) {
    if (!VorbisDecoder().open(path)) return "an Ogg Vorbis file that cannot be decoded";
    return "a sound that cannot be decoded to its end";
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    // libsndfile's codes past its first few come from a format's own reader
    // (a WAV without its data chunk): a sound it names but cannot decode, as
    // are a damaged file and an encoding it lacks. Its other low codes mean
    // no reader took the file (an MP3 that is text says the file does not
    // exist, which is not so: it was found above).
    const int error = sf_error(nullptr);
    if (error == SF_ERR_MALFORMED_FILE || error == SF_ERR_UNSUPPORTED_ENCODING || error >= 10) {
      return std::string("a sound that cannot be decoded: ") + sf_strerror(nullptr);
    }
    return "not a sound file (WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3 are read)";
  }
  sf_close(file);
  return "a sound that cannot be decoded to its end";
}
