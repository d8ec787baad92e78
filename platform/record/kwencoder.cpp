// Recording writers over libavformat, libavcodec, libswscale, libswresample
// and libavfilter (the GIF palettes). Files are written through a descriptor
// of our own (an AVIOContext over write and lseek), which holds the disk
// space reserve of kwencoder.h.
#include "platform/record/kwencoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// ----------------------------------------------------------------------------
// Names and kinds
// ----------------------------------------------------------------------------

bool endsWith(const std::string& text, const char* ending) {
  const std::size_t length = std::strlen(ending);
  // Case-insensitive, and the name must be longer than the ending, so ".mp4" alone matches
  // nothing, while "clip.MP4" matches.
  return text.size() > length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

// "clip.mp4" gives ".", "/clip.mp4" gives "/", and "a/b/clip.mp4" gives "a/b", so the probe and
// reserve files land next to the target.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The first run of '#' in the file name: its start and length (0: none).
std::size_t hashRun(const std::string& path, std::size_t* length) {
  // Only the last path component is searched, so a '#' in a folder name does not count.
  const std::size_t slash = path.rfind('/');
  const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t start = path.find('#', from);
  *length = 0;
  if (start == std::string::npos) return 0;
  // "out/frame-###.png" gives start 10 and length 3. A start of 0 is also returned when there is
  // no run, so callers test the length.
  std::size_t end = start;
  while (end < path.size() && path[end] == '#') end++;
  *length = end - start;
  return start;
}

std::string averrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The muxer and encoders each kind needs, looked up by name, so kwEncoderCheck can say which one
// is missing.
struct KindInfo {
  const char* format;      // libavformat's muxer
  const char* video;       // encoder names
  const char* sound;       // null: no sound track
  AVPixelFormat pixels;    // what the video encoder takes
};

// unknown yields all nulls. pngSequence has no muxer, because PngSequence writes each file itself.
// GIF's RGB24 is what the palette filters take, not the encoder.
KindInfo infoOf(kwRecordKind kind) {
  switch (kind) {
    case kwRecordKind::mp4: return {"mp4", "libx264", "aac", AV_PIX_FMT_YUV420P};
    case kwRecordKind::mkv: return {"matroska", "ffv1", "pcm_f32le", AV_PIX_FMT_BGR0};
    case kwRecordKind::webm: return {"webm", "libvpx-vp9", "libopus", AV_PIX_FMT_YUV420P};
    case kwRecordKind::gif: return {"gif", "gif", nullptr, AV_PIX_FMT_RGB24};
    case kwRecordKind::pngSequence: return {nullptr, "png", nullptr, AV_PIX_FMT_RGB24};
    case kwRecordKind::unknown: break;
  }
  return {nullptr, nullptr, nullptr, AV_PIX_FMT_NONE};
}

// ----------------------------------------------------------------------------
// The file, with its reserve of disk space
// ----------------------------------------------------------------------------

// A file written through a descriptor. The reserve is an unlinked file in the
// same folder, its blocks allocated; closing it frees them for the last
// writes of a file whose disk has filled.
class DiskFile {
 public:
  ~DiskFile() { close(); }

  bool open(const std::string& path, long long reserveBytes, std::string* error) {
    // O_TRUNC: an existing file of that name is written over from its start.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (reserveBytes > 0) {
      // In the file's own folder, so the reserve takes space from the filesystem that the file
      // will fill.
      std::string name = folderOf(path) + "/.kwrecord-reserve-XXXXXX";
      reserve_ = mkostemp(&name[0], O_CLOEXEC);
      // When the reserve file cannot be made, the file opens without one. Once made, it is
      // unlinked at once, so its blocks stay held only while the descriptor is open.
      if (reserve_ >= 0) {
        ::unlink(name.c_str());
        // posix_fallocate returns its error number instead of setting errno.
        const int failed = posix_fallocate(reserve_, 0, reserveBytes);
        if (failed != 0) {
          ::close(reserve_);
          reserve_ = -1;
          *error = std::strerror(failed);
          return false;
        }
      }
    }
    return true;
  }

  // Writes all of it; a full disk gives back the reserve once and tries again.
  bool write(const unsigned char* data, std::size_t size) {
    // A short write moves on to the rest.
    while (size > 0) {
      const ssize_t done = ::write(fd_, data, size);
      if (done < 0 && errno == EINTR) continue;
      // On the first full-disk error the reserve is closed, freeing its blocks, and the same write
      // is tried again. With no reserve left, the next such error fails the write.
      if (done < 0 && (errno == ENOSPC || errno == EDQUOT) && reserve_ >= 0) {
        ::close(reserve_);
        reserve_ = -1;
        full_ = true;
        continue;
      }
      if (done < 0) {
        // Saved, because ioWrite reads it later, after other calls may have changed errno.
        errno_ = errno;
        return false;
      }
      data += done;
      size -= static_cast<std::size_t>(done);
    }
    return true;
  }

  int64_t seek(int64_t offset, int whence) {
    // AVSEEK_SIZE asks for the file size, answered by fstat. AVSEEK_FORCE is a hint bit, removed
    // before lseek. Failures go back as AVERROR codes.
    if (whence == AVSEEK_SIZE) {
      struct stat info {};
      return fstat(fd_, &info) == 0 ? info.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(fd_, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  // Closes the file (and frees the reserve); false when the file's data did
  // not all reach it.
  bool close() {
    bool ok = true;
    if (fd_ >= 0) ok = ::close(fd_) == 0 || errno == EINTR;
    if (reserve_ >= 0) ::close(reserve_);
    // Both become -1, so a second close (finish, then the destructor) does nothing.
    fd_ = reserve_ = -1;
    return ok;
  }

  // True once the disk has filled: what is written now lives in the reserve.
  bool full() const { return full_; }
  int lastError() const { return errno_; }

 private:
  int fd_ = -1;
  int reserve_ = -1;
  // Set when the reserve has been given up, and never cleared.
  bool full_ = false;
  int errno_ = 0;
};

constexpr int kIoBufferSize = 64 * 1024;

// The write callback of the AVIOContext: all or nothing. A failure returns the saved errno as an
// AVERROR.
int ioWrite(void* opaque, uint8_t* data, int size) {
  DiskFile* file = static_cast<DiskFile*>(opaque);
  if (!file->write(data, static_cast<std::size_t>(size))) return AVERROR(file->lastError());
  return size;
}

int64_t ioSeek(void* opaque, int64_t offset, int whence) {
  return static_cast<DiskFile*>(opaque)->seek(offset, whence);
}

// The reserve: enough for the encoders' last output and the container's end
// (a couple of pictures, the index), without taking a large part of a disk.
long long reserveFor(int width, int height) {
  // Two pictures at 4 bytes a pixel, held between 256 KiB and 32 MiB. 1920×1080 gives 16,588,800
  // bytes, and 320×240 gives 614,400. 100×100 gives 80,000, which is raised to 262,144.
  const long long picture = 2LL * width * height * 4;
  return std::clamp(picture, 256LL * 1024, 32LL * 1024 * 1024);
}

// The message for a full disk where no errno is at hand.
const char kDiskFull[] = "No space left on device";

// ----------------------------------------------------------------------------
// Pictures: BGRA bottom-up into the encoder's format
// ----------------------------------------------------------------------------

class PictureConverter {
 public:
  ~PictureConverter() {
    sws_freeContext(sws_);
    av_frame_free(&frame_);
  }

  bool open(int sourceWidth, int sourceHeight, int width, int height, AVPixelFormat format) {
    sourceHeight_ = sourceHeight;
    // BGRA at the source size to the given format at width × height, point-sampled. The output
    // frame's buffers are allocated once and reused for every picture.
    sws_ = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, width, height, format,
                          SWS_POINT, nullptr, nullptr, nullptr);
    frame_ = av_frame_alloc();
    if (!sws_ || !frame_) return false;
    frame_->width = width;
    frame_->height = height;
    frame_->format = format;
    return av_frame_get_buffer(frame_, 0) == 0;
  }

  // Converts one picture; the frame stays the converter's. The source is read
  // from its top row (the last in memory) with a negative stride, which flips it.
  AVFrame* convert(const unsigned char* bgra, int stride) {
    // When a reference to the buffers is still held elsewhere (by an encoder that keeps frames,
    // for instance), this gives the frame fresh buffers, so the earlier picture is not
    // overwritten.
    if (av_frame_make_writable(frame_) < 0) return nullptr;
    // Height 480 with stride 2560: the start is row 479 at byte 1,226,240, and each next row lies
    // 2560 bytes lower.
    const uint8_t* top = bgra + static_cast<std::ptrdiff_t>(stride) * (sourceHeight_ - 1);
    const uint8_t* const planes[1] = {top};
    const int strides[1] = {-stride};
    sws_scale(sws_, planes, strides, 0, sourceHeight_, frame_->data, frame_->linesize);
    return frame_;
  }

 private:
  SwsContext* sws_ = nullptr;
  AVFrame* frame_ = nullptr;
  int sourceHeight_ = 0;
};

// The same scaler flags everywhere: each pixel as it is (no filtering), and
// for RGB to RGB an exact copy.
static_assert(SWS_POINT != 0, "point sampling");

// On a failed open, avcodec_free_context nulls the context, so null comes back with the reason in
// error.
AVCodecContext* openPngCodec(int width, int height, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!context) {
    *error = "this FFmpeg has no PNG encoder";
    return nullptr;
  }
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_RGB24;
  // The encoder needs a time base to open, and stills have no timing, so any valid one serves.
  context->time_base = AVRational{1, 1};
  const int opened = avcodec_open2(context, codec, nullptr);
  if (opened < 0) {
    *error = "the PNG encoder did not open: " + averrorText(opened);
    avcodec_free_context(&context);
  }
  return context;
}

bool encodeOnePng(AVCodecContext* codec, AVFrame* frame, std::string* png, std::string* error) {
  AVPacket* packet = av_packet_alloc();
  // A failed packet allocation takes the error path as ENOMEM. The packet's bytes are copied into
  // png before it is freed.
  int result = packet ? avcodec_send_frame(codec, frame) : AVERROR(ENOMEM);
  if (result >= 0) result = avcodec_receive_packet(codec, packet);
  if (result >= 0) png->assign(reinterpret_cast<const char*>(packet->data), packet->size);
  if (result < 0) *error = "the PNG encoder failed: " + averrorText(result);
  av_packet_free(&packet);
  return result >= 0;
}

// ----------------------------------------------------------------------------
// One PNG a frame
// ----------------------------------------------------------------------------

class PngSequence : public kwEncoder {
 public:
  ~PngSequence() override { avcodec_free_context(&codec_); }

  // The pattern holds a run of '#', which kwRecordFrameName replaces with each file's number.
  bool open(const std::string& pattern, const kwEncoderSettings& settings, std::string* error) {
    pattern_ = pattern;
    width_ = settings.width;
    height_ = settings.height;
    // Opened here too, so a missing or failing PNG encoder stops the recording at its start, not
    // at the first picture.
    codec_ = openPngCodec(width_, height_, error);
    if (!codec_) return false;
    if (!converter_.open(width_, height_, width_, height_, AV_PIX_FMT_RGB24)) {
      *error = "out of memory";
      return false;
    }
    return true;
  }

  bool addPicture(const unsigned char* bgra, int stride, std::string* error) override {
    // Once the disk has filled, every later picture fails at once.
    if (full_) {
      *error = kDiskFull;
      return false;
    }
    AVFrame* frame = converter_.convert(bgra, stride);
    if (!frame) {
      *error = "out of memory";
      return false;
    }
    // A fresh encoder state per file: each PNG stands alone.
    avcodec_free_context(&codec_);
    codec_ = openPngCodec(width_, height_, error);
    if (!codec_ || !encodeOnePng(codec_, frame, &png_, error)) return false;
    // written_ counts only finished files, so a failed picture's number goes to the next one and
    // the numbering has no gaps.
    const std::string name = kwRecordFrameName(pattern_, written_);
    DiskFile file;
    // No reserve for a PNG: it is written whole or removed.
    if (!file.open(name, 0, error)) return false;
    const bool wrote = file.write(reinterpret_cast<const unsigned char*>(png_.data()), png_.size());
    // The write's saved error, 0 when only the close failed.
    const int why = file.lastError();
    if (!file.close() || !wrote) {
      // A cut picture is worse than none.
      ::unlink(name.c_str());
      // A failed close with no write error counts as a full disk too, and full_ then refuses later
      // pictures.
      full_ = why == ENOSPC || why == EDQUOT || why == 0;
      *error = why ? std::strerror(why) : kDiskFull;
      return false;
    }
    written_++;
    return true;
  }

  // No sound track: sound is taken and dropped.
  bool addSound(const float*, int, std::string*) override { return true; }
  // Each file is complete as it is written, so there is nothing left to end.
  bool finish(std::string*) override { return true; }
  long long picturesWritten() const override { return written_; }

 private:
  std::string pattern_;
  int width_ = 0, height_ = 0;
  AVCodecContext* codec_ = nullptr;
  PictureConverter converter_;
  std::string png_;
  long long written_ = 0;
  bool full_ = false;
};

// ----------------------------------------------------------------------------
// Movies and GIFs
// ----------------------------------------------------------------------------

class MovieFile : public kwEncoder {
 public:
  ~MovieFile() override { release(); }

  bool open(const std::string& path, kwRecordKind kind, const kwEncoderSettings& settings,
            std::string* error) {
    const KindInfo info = infoOf(kind);
    kind_ = kind;
    width_ = settings.width;
    height_ = settings.height;
    if (kind == kwRecordKind::mp4) {
      // MP4 pictures are YUV 4:2:0, which needs even sizes: 1281×721 records as 1280×720, and the
      // converter scales the full window down to that.
      width_ &= ~1;
      height_ &= ~1;
    }
    // Also catches a 1-pixel-wide window, which becomes 0 wide for MP4.
    if (width_ < 1 || height_ < 1) {
      *error = "the window is too small to record";
      return false;
    }
    // The reserve is sized from the window, not from the rounded size.
    if (!file_.open(path, reserveFor(settings.width, settings.height), error)) return false;
    int result = avformat_alloc_output_context2(&format_, nullptr, info.format, path.c_str());
    if (result < 0) return fail(error, "the container", result);
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    // Writes go through ioWrite and ioSeek to file_ (write flag 1, no read callback).
    format_->pb = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, &file_, nullptr, ioWrite,
                                              ioSeek)
                         : nullptr;
    if (!format_->pb) {
      // After a failed avio_alloc_context the buffer is still this function's to free. After
      // success it belongs to pb, and release() frees it.
      av_free(buffer);
      return fail(error, "the file", AVERROR(ENOMEM));
    }
    // Marks pb as the caller's, so libavformat does not close it. release() frees it instead.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    // 30 fps becomes 30/1, and 29.97 becomes 2997/100.
    const AVRational rate = av_d2q(settings.framesPerSecond, 1000000);
    // Streams must all exist before the header. The video comes first because the GIF filters read
    // its time base.
    if (!openVideo(info, rate, error)) return false;
    // Sound only for kinds with a sound encoder and a positive input rate. Otherwise addSound does
    // nothing, because sound_ stays null.
    if (info.sound && settings.soundRate > 0 && !openSound(info, settings.soundRate, error))
      return false;
    if (kind == kwRecordKind::gif && !openPalettes(settings.width, settings.height, error))
      return false;
    // GIF pictures go to RGB24 for the palette filters, and the encoder gets PAL8 from them.
    if (!converter_.open(settings.width, settings.height, width_, height_,
                         kind == kwRecordKind::gif ? AV_PIX_FMT_RGB24 : info.pixels)) {
      *error = "out of memory";
      return false;
    }

    AVDictionary* options = nullptr;
    if (kind == kwRecordKind::mp4) {
      // A fragment starts at each keyframe, and the moov is written first and empty, so the file
      // does not wait on an index at its end.
      av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    } else if (kind == kwRecordKind::mkv) {
      // Short clusters: each is written whole, and a full disk's reserve
      // must hold the last one.
      av_dict_set(&options, "cluster_size_limit", "262144", 0);
      av_dict_set(&options, "cluster_time_limit", "1000", 0);
    }
    result = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (result < 0) return fail(error, "the file's header", result);
    // From here on, finish() writes a trailer.
    headerWritten_ = true;
    // One packet, reused by every encode call.
    packet_ = av_packet_alloc();
    if (!packet_) return fail(error, "the file", AVERROR(ENOMEM));
    return true;
  }

  bool addPicture(const unsigned char* bgra, int stride, std::string* error) override {
    // After any failure, later calls fail without encoding.
    if (failed_) return failedAgain(error);
    AVFrame* frame = converter_.convert(bgra, stride);
    if (!frame) return fail(error, "the picture", AVERROR(ENOMEM));
    // In the 1/fps time base, pts is simply the picture's index: 0, 1, 2 and so on.
    frame->pts = pictures_++;
    if (kind_ == kwRecordKind::gif) {
      if (!paletteFrames(frame, error)) return false;
    } else if (!encode(video_, videoStream_, frame, error)) {
      return false;
    }
    // If this picture's bytes needed the reserve, the recording ends here.
    return checkDisk(error);
  }

  bool addSound(const float* stereo, int frames, std::string* error) override {
    if (!sound_ || frames <= 0) return true;
    if (failed_) return failedAgain(error);
    // Resampled into the queue, then handed on in the encoder's frame size.
    const int room = swr_get_out_samples(resampler_, frames);
    // swr_get_out_samples bounds what this input plus the resampler's backlog can give. The
    // scratch frame only grows, so steady input allocates once.
    if (room > 0 && (!soundScratch_ || soundScratch_->nb_samples < room)) {
      av_frame_free(&soundScratch_);
      soundScratch_ = soundFrame(room);
      if (!soundScratch_) return fail(error, "the sound", AVERROR(ENOMEM));
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(stereo)};
    const int converted = swr_convert(resampler_, soundScratch_->data, room, in, frames);
    if (converted < 0) return fail(error, "the sound", converted);
    // The FIFO grows as needed, so a short write means allocation failed.
    if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(soundScratch_->data), converted) < converted)
      return fail(error, "the sound", AVERROR(ENOMEM));
    // Only whole encoder frames leave the queue here. The rest waits for more sound or for the
    // end.
    if (!drainSound(false, error)) return false;
    return checkDisk(error);
  }

  bool finish(std::string* error) override {
    // After an earlier failure ok starts false and error keeps that failure's text. Otherwise
    // error is cleared.
    bool ok = !failed_;
    if (!failed_) *error = "";
    if (headerWritten_) {
      // After a failure, what the encoders hold is let go, but the file is
      // still ended: its index makes what was written play.
      if (!failed_) ok = flushAll(error);
      const int result = av_write_trailer(format_);
      if (result < 0 && ok) {
        *error = "the file's end could not be written: " + averrorText(result);
        ok = false;
      }
      // Cleared, so a second finish writes no second trailer.
      headerWritten_ = false;
    }
    if (format_ && format_->pb) {
      // Pushes the AVIO buffer through ioWrite before the descriptor closes. pb->error then holds
      // any write failure.
      avio_flush(format_->pb);
      if (format_->pb->error < 0 && ok) {
        *error = averrorText(format_->pb->error);
        ok = false;
      }
    }
    if (!file_.close() && ok) {
      *error = std::strerror(errno);
      ok = false;
    }
    release();
    return ok;
  }

  long long picturesWritten() const override { return pictures_; }

 private:
  // Every failure sets failed_, so later calls stop at failedAgain.
  bool fail(std::string* error, const char* what, int code) {
    failed_ = true;
    *error = std::string("writing ") + what + " failed: " + averrorText(code);
    return false;
  }

  bool failedAgain(std::string* error) {
    *error = diskFull_ ? kDiskFull : "the file failed earlier";
    return false;
  }

  // After each addition: once the disk has filled, what was given has gone
  // into the reserve, and the file takes nothing more.
  bool checkDisk(std::string* error) {
    if (!file_.full()) return true;
    // diskFull_ makes later calls say the disk is full, not that the file failed.
    diskFull_ = failed_ = true;
    // The encoders' last pictures and the end of the file still go in.
    std::string ignored;
    flushAll(&ignored);
    *error = kDiskFull;
    return false;
  }

  // A frame in the encoder's format, rate and layout. If the layout copy or the buffers fail,
  // av_frame_free nulls it and null comes back.
  AVFrame* soundFrame(int samples) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->nb_samples = samples;
    frame->format = sound_->sample_fmt;
    frame->sample_rate = sound_->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &sound_->ch_layout) < 0 ||
        av_frame_get_buffer(frame, 0) < 0) {
      av_frame_free(&frame);
    }
    return frame;
  }

  bool openVideo(const KindInfo& info, AVRational rate, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(info.video);
    if (!codec) {
      *error = std::string("this FFmpeg has no ") + info.video + " encoder";
      return false;
    }
    videoStream_ = avformat_new_stream(format_, nullptr);
    video_ = avcodec_alloc_context3(codec);
    if (!videoStream_ || !video_) return fail(error, "the video", AVERROR(ENOMEM));
    video_->width = width_;
    video_->height = height_;
    // For a GIF the encoder gets PAL8 frames from paletteuse.
    video_->pix_fmt = kind_ == kwRecordKind::gif ? AV_PIX_FMT_PAL8 : info.pixels;
    // One tick a frame: 30/1 fps gives 1/30, matching pts = picture index.
    video_->time_base = av_inv_q(rate);
    video_->framerate = rate;
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = rate;
    AVDictionary* options = nullptr;
    if (kind_ == kwRecordKind::mp4) {
      // A keyframe, so a fragment, four times a second.
      video_->gop_size = std::max(1, static_cast<int>(std::lround(av_q2d(rate) / 4)));
      av_dict_set(&options, "preset", kwRecordX264Preset, 0);
      av_dict_set(&options, "crf", kwRecordX264Crf, 0);
    } else if (kind_ == kwRecordKind::webm) {
      // One keyframe a second: every 30 frames at 30 fps.
      video_->gop_size = std::max(1, static_cast<int>(std::lround(av_q2d(rate))));
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      av_dict_set(&options, "crf", "32", 0);
      av_dict_set(&options, "b", "0", 0);
    } else if (kind_ == kwRecordKind::mkv) {
      // Every MKV frame is a keyframe.
      video_->gop_size = 1;
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "slicecrc", "1", 0);
    }
    // Muxers flagged AVFMT_GLOBALHEADER take the codec's setup data once in the header, so the
    // encoder is asked to put it there.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int result = avcodec_open2(video_, codec, &options);
    av_dict_free(&options);
    if (result < 0) return fail(error, "the video encoder's set-up", result);
    // The stream's parameters come from the opened encoder, so the header describes what it makes.
    if (avcodec_parameters_from_context(videoStream_->codecpar, video_) < 0)
      return fail(error, "the video", AVERROR(ENOMEM));
    return true;
  }

  bool openSound(const KindInfo& info, int inputRate, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(info.sound);
    if (!codec) {
      *error = std::string("this FFmpeg has no ") + info.sound + " encoder";
      return false;
    }
    soundStream_ = avformat_new_stream(format_, nullptr);
    sound_ = avcodec_alloc_context3(codec);
    if (!soundStream_ || !sound_) return fail(error, "the sound", AVERROR(ENOMEM));
    // The input's rate when the encoder takes it, else the lowest above it,
    // else the highest there is.
    int rate = inputRate;
    // Input 44100 with rates {8000, 16000, 48000} gives 48000, the lowest above. Input 96000 with
    // the same list gives 48000, the highest. With no list, the input rate is taken.
    if (codec->supported_samplerates) {
      int above = 0, highest = 0;
      bool taken = false;
      for (const int* r = codec->supported_samplerates; *r; r++) {
        taken = taken || *r == inputRate;
        if (*r > inputRate && (above == 0 || *r < above)) above = *r;
        highest = std::max(highest, *r);
      }
      rate = taken ? inputRate : above ? above : highest;
    }
    sound_->sample_rate = rate;
    // The first listed format, unless float (packed or planar) is listed; then it is the last
    // float one in the list. With no list, packed float.
    sound_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLT;
    if (codec->sample_fmts) {
      for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; f++) {
        if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP) sound_->sample_fmt = *f;
      }
    }
    av_channel_layout_default(&sound_->ch_layout, 2);
    // Sound pts counts samples at the encoder's rate.
    sound_->time_base = AVRational{1, rate};
    soundStream_->time_base = sound_->time_base;
    // A bit rate for the lossy encoders. The Matroska track is PCM.
    if (kind_ != kwRecordKind::mkv) sound_->bit_rate = 160000;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) sound_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(sound_, codec, nullptr);
    if (result < 0) return fail(error, "the sound encoder's set-up", result);
    if (avcodec_parameters_from_context(soundStream_->codecpar, sound_) < 0)
      return fail(error, "the sound", AVERROR(ENOMEM));
    // PCM takes any number of samples: the mixer's own frames go as they come.
    soundFrameSize_ = sound_->frame_size > 0 ? sound_->frame_size : 1024;
    // Whether the last partial frame may go short instead of padded: true for PCM and for encoders
    // declaring the capability.
    smallLast_ = sound_->frame_size <= 0 ||
                 (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Packed stereo float at the mixer's rate, into the encoder's format and rate.
    result = swr_alloc_set_opts2(&resampler_, &sound_->ch_layout, sound_->sample_fmt, rate, &stereo,
                                 AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr);
    if (result < 0 || swr_init(resampler_) < 0) return fail(error, "the resampler", result);
    // Room for four encoder frames to start with. It grows on write.
    fifo_ = av_audio_fifo_alloc(sound_->sample_fmt, 2, soundFrameSize_ * 4);
    soundOut_ = soundFrame(soundFrameSize_);
    if (!fifo_ || !soundOut_) return fail(error, "the sound", AVERROR(ENOMEM));
    return true;
  }

  // The filter graph of a GIF: each frame's own palette, then the frame
  // mapped onto it.
  bool openPalettes(int, int, std::string* error) {
    graph_ = avfilter_graph_alloc();
    if (!graph_) return fail(error, "the palette filters", AVERROR(ENOMEM));
    char arguments[256];
    // Described as RGB24 at the recording size in the video time base, which matches the
    // converter's frames.
    std::snprintf(arguments, sizeof arguments,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", width_, height_,
                  AV_PIX_FMT_RGB24, video_->time_base.num, video_->time_base.den);
    int result = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                              arguments, nullptr, graph_);
    if (result >= 0)
      result = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                            nullptr, nullptr, graph_);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (result >= 0 && outputs && inputs) {
      // "in" names the graph's open input, fed by the buffer source. "out" names its open output,
      // which ends in the sink.
      outputs->name = av_strdup("in");
      outputs->filter_ctx = source_;
      inputs->name = av_strdup("out");
      inputs->filter_ctx = sink_;
      // new=1 lets paletteuse take each frame's new palette instead of keeping the first.
      result = avfilter_graph_parse_ptr(
          graph_, "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1",
          &inputs, &outputs, nullptr);
    } else if (result >= 0) {
      result = AVERROR(ENOMEM);
    }
    // Freed whether or not parsing succeeded.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (result >= 0) result = avfilter_graph_config(graph_, nullptr);
    if (result < 0) return fail(error, "the palette filters", result);
    paletted_ = av_frame_alloc();
    if (!paletted_) return fail(error, "the palette filters", AVERROR(ENOMEM));
    return true;
  }

  // Through the palette filters (null: their end), then to the encoder.
  bool paletteFrames(AVFrame* frame, std::string* error) {
    // A null frame marks the end of the filters' input.
    int result = av_buffersrc_write_frame(source_, frame);
    if (result < 0) return fail(error, "the palette filters", result);
    for (;;) {
      result = av_buffersink_get_frame(sink_, paletted_);
      // EAGAIN: nothing more until the next picture. EOF: drained after the end.
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return fail(error, "the palette filters", result);
      const bool ok = encode(video_, videoStream_, paletted_, error);
      // Unreferenced, so the frame can take the next output.
      av_frame_unref(paletted_);
      if (!ok) return false;
    }
  }

  // Sends frame (null: the end) to an encoder and writes what comes out.
  bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error) {
    int result = avcodec_send_frame(codec, frame);
    // AVERROR_EOF means the encoder was flushed already. Draining still runs.
    if (result < 0 && result != AVERROR_EOF) return fail(error, "to the encoder", result);
    for (;;) {
      result = avcodec_receive_packet(codec, packet_);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return fail(error, "from the encoder", result);
      // The muxer may have changed the stream's time base in write_header, so packets are rescaled
      // from the codec's.
      av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // av_interleaved_write_frame takes the packet's data and leaves packet_ blank for the next
      // receive.
      result = av_interleaved_write_frame(format_, packet_);
      if (result < 0) {
        // A failed write counts as a full disk when the reserve has gone or the error is ENOSPC.
        if (file_.full() || result == AVERROR(ENOSPC)) diskFull_ = true;
        return fail(error, "the file", result);
      }
    }
  }

  // Hands the queued sound on in whole encoder frames; at the end, the rest
  // too (padded with silence when the encoder takes only whole frames).
  bool drainSound(bool end, std::string* error) {
    for (;;) {
      const int queued = av_audio_fifo_size(fifo_);
      // Before the end, fewer than a frame's worth waits. At the end, any remainder goes.
      if (queued == 0 || (!end && queued < soundFrameSize_)) return true;
      const int take = std::min(queued, soundFrameSize_);
      if (av_frame_make_writable(soundOut_) < 0) return fail(error, "the sound", AVERROR(ENOMEM));
      // Silenced first: with 300 queued, a frame of 1024 and no short last frame, 300 samples go,
      // followed by 724 of silence.
      av_samples_set_silence(soundOut_->data, 0, soundFrameSize_, 2, sound_->sample_fmt);
      av_audio_fifo_read(fifo_, reinterpret_cast<void**>(soundOut_->data), take);
      // The short count is used only where allowed, and is reset for the next fill.
      soundOut_->nb_samples = take < soundFrameSize_ && smallLast_ ? take : soundFrameSize_;
      // The running sample count, in the 1/rate time base.
      soundOut_->pts = soundSamples_;
      soundSamples_ += soundOut_->nb_samples;
      const bool ok = encode(sound_, soundStream_, soundOut_, error);
      soundOut_->nb_samples = soundFrameSize_;
      if (!ok) return false;
    }
  }

  // Empties the resampler, the queue, the filters and the encoders.
  bool flushAll(std::string* error) {
    // Once only: checkDisk may flush early, and finish then skips it.
    if (flushed_) return true;
    flushed_ = true;
    bool ok = true;
    if (sound_) {
      // With no input, this gives what the resampler still holds.
      const int room = swr_get_out_samples(resampler_, 0);
      if (room > 0 && (!soundScratch_ || soundScratch_->nb_samples < room)) {
        av_frame_free(&soundScratch_);
        soundScratch_ = soundFrame(room);
      }
      if (room > 0 && soundScratch_) {
        // A null input drains the resampler's delay into the queue.
        const int converted = swr_convert(resampler_, soundScratch_->data, room, nullptr, 0);
        if (converted > 0)
          av_audio_fifo_write(fifo_, reinterpret_cast<void**>(soundScratch_->data), converted);
      }
      // The queued sound, then a null frame that empties the sound encoder.
      ok = drainSound(true, error) && encode(sound_, soundStream_, nullptr, error);
    }
    // A null frame ends the palette filters, and their last frames go to the encoder.
    if (graph_ && ok) ok = paletteFrames(nullptr, error);
    if (ok) ok = encode(video_, videoStream_, nullptr, error);
    return ok;
  }

  void release() {
    // Each free nulls its pointer (fifo_ by hand), so release may run twice: from finish, then
    // from the destructor.
    avfilter_graph_free(&graph_);
    av_frame_free(&paletted_);
    av_frame_free(&soundScratch_);
    av_frame_free(&soundOut_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    swr_free(&resampler_);
    avcodec_free_context(&video_);
    avcodec_free_context(&sound_);
    av_packet_free(&packet_);
    if (format_) {
      if (format_->pb) {
        // The current pb->buffer is freed, as avio may have replaced the one allocated in open.
        av_freep(&format_->pb->buffer);
        avio_context_free(&format_->pb);
      }
      avformat_free_context(format_);
      format_ = nullptr;
    }
  }

  kwRecordKind kind_ = kwRecordKind::unknown;
  int width_ = 0, height_ = 0;
  DiskFile file_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVCodecContext* sound_ = nullptr;
  AVStream* soundStream_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* soundScratch_ = nullptr;
  AVFrame* soundOut_ = nullptr;
  int soundFrameSize_ = 0;
  bool smallLast_ = true;
  // Samples handed to the sound encoder so far, which is the next frame's pts.
  long long soundSamples_ = 0;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* paletted_ = nullptr;
  PictureConverter converter_;
  AVPacket* packet_ = nullptr;
  // Pictures given to the encoder, which is also the next pts.
  long long pictures_ = 0;
  bool headerWritten_ = false;
  bool failed_ = false;
  bool diskFull_ = false;
  bool flushed_ = false;
};

}  // namespace

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

kwRecordKind kwRecordKindOf(const std::string& path) {
  std::size_t run = 0;
  hashRun(path, &run);
  // A '#' run makes a PNG sequence only with a .png ending. Any other name with '#' is unknown,
  // even one ending in .mp4.
  if (run > 0) return endsWith(path, ".png") ? kwRecordKind::pngSequence : kwRecordKind::unknown;
  if (endsWith(path, ".mp4")) return kwRecordKind::mp4;
  if (endsWith(path, ".mkv")) return kwRecordKind::mkv;
  if (endsWith(path, ".webm")) return kwRecordKind::webm;
  if (endsWith(path, ".gif")) return kwRecordKind::gif;
  return kwRecordKind::unknown;
}

std::string kwRecordFrameName(const std::string& pattern, long long frame) {
  std::size_t run = 0;
  const std::size_t start = hashRun(pattern, &run);
  if (run == 0) return pattern;
  char number[32];
  // The run becomes a zero-padded number, at most 20 wide: "f-###.png" with frame 7 gives
  // "f-007.png", and frame 12345 overflows to "f-12345.png". No run returns the pattern as it is.
  std::snprintf(number, sizeof number, "%0*lld", static_cast<int>(std::min<std::size_t>(run, 20)),
                frame);
  return pattern.substr(0, start) + number + pattern.substr(start + run);
}

bool kwEncoderCheck(const std::string& path, std::string* error) {
  const kwRecordKind kind = kwRecordKindOf(path);
  const KindInfo info = infoOf(kind);
  if (kind == kwRecordKind::unknown) {
    *error = "the kind is not known (.mp4, .mkv, .webm, .gif, or a name with a run of # ending in .png)";
    return false;
  }
  // Both encoders are checked by name. The null sound of GIF and PNG is skipped.
  for (const char* name : {info.video, info.sound}) {
    if (name && !avcodec_find_encoder_by_name(name)) {
      *error = std::string("this FFmpeg has no ") + name + " encoder";
      return false;
    }
  }
  // PNG sequences have no muxer to check.
  if (info.format && !av_guess_format(info.format, nullptr, nullptr)) {
    *error = std::string("this FFmpeg cannot write ") + info.format + " files";
    return false;
  }
  // A file made and removed in the folder: the test a root process needs too.
  std::string probe = folderOf(path) + "/.kwrecord-probe-XXXXXX";
  // mkostemp fills in the XXXXXX. The file is unlinked at once, so nothing is left behind.
  const int fd = mkostemp(&probe[0], O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  ::unlink(probe.c_str());
  ::close(fd);
  return true;
}

std::unique_ptr<kwEncoder> kwEncoderOpen(const std::string& path, const kwEncoderSettings& settings,
                                         std::string* error) {
  const kwRecordKind kind = kwRecordKindOf(path);
  if (!kwEncoderCheck(path, error)) return nullptr;
  if (kind == kwRecordKind::pngSequence) {
    auto sequence = std::make_unique<PngSequence>();
    if (!sequence->open(path, settings, error)) return nullptr;
    return sequence;
  }
  auto movie = std::make_unique<MovieFile>();
  // A failed open has already created the file. It is removed once the MovieFile is released.
  if (!movie->open(path, kind, settings, error)) {
    movie.reset();
    ::unlink(path.c_str());
    return nullptr;
  }
  return movie;
}

bool kwEncodePng(const unsigned char* bgra, int width, int height, int stride, std::string* png,
                 std::string* error) {
  // One picture into png in memory, flipped and made RGB24, with no file.
  PictureConverter converter;
  if (!converter.open(width, height, width, height, AV_PIX_FMT_RGB24)) {
    *error = "out of memory";
    return false;
  }
  AVFrame* frame = converter.convert(bgra, stride);
  AVCodecContext* codec = frame ? openPngCodec(width, height, error) : nullptr;
  if (!codec) return false;
  const bool ok = encodeOnePng(codec, frame, png, error);
  avcodec_free_context(&codec);
  return ok;
}
