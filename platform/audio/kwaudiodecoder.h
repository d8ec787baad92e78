// Sound-file decoding for the mixer: libsndfile for WAV, AIFF, FLAC, Opus and
// MP3, libvorbisfile for Ogg Vorbis (whose seeks through libsndfile are not
// exact). Every decoder hands out interleaved floats with one or two channels
// (files with more keep their first two), knows its exact length in frames
// and seeks to an exact frame. Not thread-safe: one thread uses a decoder at
// a time. Prints nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class kwAudioDecoder {
 public:
  virtual ~kwAudioDecoder() = default;

  // Opens a file; null when it is not a sound file that can be decoded.
  static std::unique_ptr<kwAudioDecoder> open(const std::string& path);
  // Why open, or decoding to the end, would fail, in a few words (see
  // kwAudioWhyUnreadable).
  static std::string whyUnreadable(const std::string& path);

  int channels() const { return channels_; }      // 1 or 2
  int sampleRate() const { return sampleRate_; }  // frames per second
  std::uint64_t frames() const { return frames_; }

  // Decodes up to count frames into out (count x channels() floats). Returns
  // the frames decoded, 0 at the end, -1 on a decoding error.
  virtual long read(float* out, long count) = 0;

  // Moves to an exact frame (at most frames()); false when the file refuses.
  virtual bool seek(std::uint64_t frame) = 0;

 protected:
  int channels_ = 0;
  int sampleRate_ = 0;
  std::uint64_t frames_ = 0;
};
