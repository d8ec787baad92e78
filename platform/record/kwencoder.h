// Recording writers over FFmpeg: movies, GIFs and picture sequences of the
// window's own frames, with their sound.
//
// The kind follows the name:
//   .mp4            H.264 (libx264, yuv420p) and AAC, written fragmented (a
//                   fragment at every keyframe, four a second), so a process
//                   killed mid-way leaves a file that plays up to its last
//                   fragment; an odd width or height loses its last column or
//                   row, as yuv420p needs even sides
//   .mkv            lossless: FFV1 in bgr0 (every pixel as drawn) and 32-bit
//                   float PCM at the sound's own rate (every sample as mixed)
//   .webm           VP9 (libvpx) and Opus
//   .gif            FFmpeg's palettegen and paletteuse filters, a palette of
//                   its own for each frame (so the file is written as it
//                   goes, in bounded memory, and each frame keeps its own
//                   colours); no sound
//   NAME-####.png   one PNG a frame (a name with a run of '#' ending in
//                   .png): the run is the frame's number, zero-padded to the
//                   run's length
// Anything else is refused by kwEncoderCheck.
//
// Pictures come as OpenGL reads them: BGRA, rows bottom-up; the writer flips
// them as it converts. Sound comes as interleaved stereo floats and is
// resampled and cut to the encoder's frame size (AAC 1024, Opus 960 at
// 48 kHz); finish() flushes what is left.
//
// A full disk: each writer keeps a reserve of disk space, taken when it opens,
// and gives it back when a write finds the disk full; that write then goes
// through, every later call fails with "No space left on device", and
// finish() ends the file properly in the reserve. Not thread-safe: one thread
// at a time per writer.
#pragma once

#include <memory>
#include <string>

// The H.264 settings of .mp4 files (a keyframe every quarter second besides).
constexpr const char* kwRecordX264Preset = "veryfast";
constexpr const char* kwRecordX264Crf = "20";

enum class kwRecordKind { mp4, mkv, webm, gif, pngSequence, unknown };

// The kind a name asks for.
kwRecordKind kwRecordKindOf(const std::string& path);

// pattern with its first run of '#' (in the file name, not the folders)
// replaced by frame, zero-padded to the run's length; without a run, pattern.
std::string kwRecordFrameName(const std::string& pattern, long long frame);

// True when a recording to path could start: the kind is known, this FFmpeg
// has its encoders, and a file can be made in its folder; otherwise false
// with why in *error (one line, no "kitewire:" prefix).
bool kwEncoderCheck(const std::string& path, std::string* error);

struct kwEncoderSettings {
  int width = 0;
  int height = 0;
  double framesPerSecond = 60;
  int soundRate = 0;  // the sound's frames per second; 0: no sound track
};

class kwEncoder {
 public:
  virtual ~kwEncoder() = default;
  // Adds one picture of width x height BGRA pixels, rows bottom-up, stride
  // bytes apart. False with *error when the file cannot take it.
  virtual bool addPicture(const unsigned char* bgra, int stride, std::string* error) = 0;
  // Adds frames interleaved stereo frames of sound (ignored without a sound
  // track).
  virtual bool addSound(const float* stereo, int frames, std::string* error) = 0;
  // Flushes the encoders and ends the file. False with *error when it could
  // not be ended.
  virtual bool finish(std::string* error) = 0;
  // Pictures written so far.
  virtual long long picturesWritten() const = 0;
};

// Opens a writer for path (see kwEncoderCheck); null with *error on failure.
std::unique_ptr<kwEncoder> kwEncoderOpen(const std::string& path, const kwEncoderSettings& settings,
                                         std::string* error);

// Encodes width x height BGRA pixels, rows bottom-up, as a PNG file's bytes
// (RGB, no alpha). False with *error on failure.
bool kwEncodePng(const unsigned char* bgra, int width, int height, int stride, std::string* png,
                 std::string* error);
