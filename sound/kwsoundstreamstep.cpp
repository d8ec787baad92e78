// The audio stream on the stepped clock: a stepped output (kwaudiosink.h)
// whose render calls the application's handlers on the main thread.
//
// Depends on the decoders (kwaudiodecoder.h) for the input file and on
// libsamplerate for the rates that differ: the input file's to the stream's,
// the stream's to the step's.
#include "sound/kwsoundstreamstep.h"

#include <samplerate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/kwaudiodecoder.h"
#include "platform/audio/kwaudiosink.h"
#include "platform/audio/kwaudiostep.h"
#include "sound/kwaudiohandler.h"
#include "platform/log/kwlogcore.h"

namespace {

// ----------------------------------------------------------------------------
// The input file: decoded in order, converted to the stream's rate and
// channels, silence after its end
// ----------------------------------------------------------------------------

class InputFile {
 public:
  InputFile(std::unique_ptr<kwAudioDecoder> decoder, int rate, int channels)
      : decoder_(std::move(decoder)), channels_(channels) {
    ratio_ = static_cast<double>(rate) / decoder_->sampleRate();
    if (decoder_->sampleRate() != rate) {
      int error = 0;
      converter_ = src_callback_new(&InputFile::decoded, SRC_SINC_FASTEST, decoder_->channels(),
                                    &error, this);
      if (!converter_) ended_ = true;
    }
  }

  ~InputFile() {
    if (converter_) src_delete(converter_);
  }

  // Fills frames frames of the stream's channels.
  void read(float* out, int frames) {
    const int fileChannels = decoder_->channels();
    converted_.resize(static_cast<size_t>(frames) * fileChannels);
    long got = 0;
    if (!ended_) {
      if (converter_) {
        got = src_callback_read(converter_, ratio_, frames, converted_.data());
      } else {
        while (got < frames) {
          const long more = decoder_->read(converted_.data() + got * fileChannels, frames - got);
          if (more <= 0) break;
          got += more;
        }
      }
      if (got < frames) ended_ = true;
    }
    for (long i = 0; i < frames; i++) {
      for (int c = 0; c < channels_; c++) {
        float sample = 0;
        if (i < got) {
          const float* frame = converted_.data() + i * fileChannels;
          if (channels_ == 1 && fileChannels == 2) {
            sample = 0.5f * (frame[0] + frame[1]);
          } else if (c < fileChannels) {
            sample = frame[c];
          } else if (fileChannels == 1) {
            sample = frame[0];
          }
        }
        out[i * channels_ + c] = sample;
      }
    }
  }

 private:
  // libsamplerate's input: the file's next frames; 0 at its end or an error.
  static long decoded(void* self, float** data) {
    auto* file = static_cast<InputFile*>(self);
    file->raw_.resize(4096 * static_cast<size_t>(file->decoder_->channels()));
    const long got = file->decoder_->read(file->raw_.data(), 4096);
    *data = file->raw_.data();
    return got > 0 ? got : 0;
  }

  std::unique_ptr<kwAudioDecoder> decoder_;
  int channels_;
  double ratio_ = 1;
  SRC_STATE* converter_ = nullptr;
  bool ended_ = false;
  std::vector<float> raw_;
  std::vector<float> converted_;
};

// ----------------------------------------------------------------------------
// The stream
// ----------------------------------------------------------------------------

struct SteppedStream {
  kwAudioHandler* app = nullptr;
  int outputs = 0;
  int inputs = 0;
  int rate = 0;
  int bufferSize = 0;
  bool running = false;

  std::unique_ptr<kwAudioSink> sink;
  std::unique_ptr<InputFile> input;
  std::vector<float> inBlock;
  std::vector<float> outBlock;
  int used = 0;             // frames of outBlock already taken
  long long taken = 0;      // the stream's frames, counted as kwAudioStepEnd does
  std::vector<float> made;  // this piece's frames, stereo, at the stream's rate

  // Resampling to the step's rate, and what it made beyond the last piece.
  SRC_STATE* converter = nullptr;
  std::vector<float> resampled;
  std::vector<float> ahead;

  bool rendering = false;
  bool closeAfterRender = false;
};

SteppedStream* stepped = nullptr;

const char* const inputVariable = "KITEWIRE_AUDIO_INPUT";

void closeNow(SteppedStream* stream) {
  if (stepped == stream) stepped = nullptr;
  stream->sink.reset();
  if (stream->converter) src_delete(stream->converter);
  delete stream;
}

// Calls the handlers for one block.
void nextBlock(SteppedStream& stream) {
  if (stream.inputs > 0) {
    if (stream.input) {
      stream.input->read(stream.inBlock.data(), stream.bufferSize);
    } else {
      std::fill(stream.inBlock.begin(), stream.inBlock.end(), 0.0f);
    }
    stream.app->audioReceived(stream.inBlock.data(), stream.bufferSize, stream.inputs);
    if (stream.closeAfterRender) return;
  }
  if (stream.outputs > 0) {
    std::fill(stream.outBlock.begin(), stream.outBlock.end(), 0.0f);
    stream.app->audioRequested(stream.outBlock.data(), stream.bufferSize, stream.outputs);
  }
  stream.used = 0;
}

// Takes frames frames of the stream into stream.made, in stereo.
void take(SteppedStream& stream, long long frames) {
  stream.made.assign(static_cast<size_t>(frames) * 2, 0.0f);
  long long done = 0;
  while (done < frames && !stream.closeAfterRender) {
    if (stream.used == stream.bufferSize) {
      nextBlock(stream);
      if (stream.closeAfterRender) break;
    }
    const long long n = std::min<long long>(frames - done, stream.bufferSize - stream.used);
    if (stream.outputs > 0) {
      for (long long i = 0; i < n; i++) {
        const float* frame =
            stream.outBlock.data() + (stream.used + i) * static_cast<long long>(stream.outputs);
        stream.made[(done + i) * 2] = frame[0];
        stream.made[(done + i) * 2 + 1] = stream.outputs > 1 ? frame[1] : frame[0];
      }
    }
    stream.used += static_cast<int>(n);
    done += n;
  }
}

// Converts stream.made to the step's rate and hands frames of it out: what
// the converter holds back at first comes out as silence ahead of the sound.
void resampleInto(SteppedStream& stream, float* out, int frames) {
  const long inFrames = static_cast<long>(stream.made.size() / 2);
  const double ratio = static_cast<double>(kwAudioStepRate()) / stream.rate;
  stream.resampled.resize(static_cast<size_t>(inFrames * ratio + 64) * 2);
  SRC_DATA data{};
  data.data_in = stream.made.data();
  data.input_frames = inFrames;
  data.data_out = stream.resampled.data();
  data.output_frames = static_cast<long>(stream.resampled.size() / 2);
  data.src_ratio = ratio;
  long produced = 0;
  // With room for all of it, one call takes all the input.
  if (src_process(stream.converter, &data) == 0) produced = data.output_frames_gen;
  stream.ahead.insert(stream.ahead.end(), stream.resampled.begin(),
                      stream.resampled.begin() + produced * 2);
  const size_t wanted = static_cast<size_t>(frames) * 2;
  if (stream.ahead.size() < wanted)
    stream.ahead.insert(stream.ahead.begin(), wanted - stream.ahead.size(), 0.0f);
  std::copy(stream.ahead.begin(), stream.ahead.begin() + wanted, out);
  stream.ahead.erase(stream.ahead.begin(), stream.ahead.begin() + wanted);
}

// The stepped output's render: one piece of a frame.
void render(float* out, int frames, void* user) {
  SteppedStream& stream = *static_cast<SteppedStream*>(user);
  const long long end = kwAudioStepEnd(stream.rate);
  const long long due = std::max<long long>(end - stream.taken, 0);
  stream.taken = std::max(end, stream.taken);
  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  // A stopped stream lets its share of time go by.
  if (!stream.running) return;
  stream.rendering = true;
  take(stream, due);
  stream.rendering = false;
  if (stream.closeAfterRender) {
    closeNow(&stream);
    return;
  }
  if (!stream.converter) {
    std::copy(stream.made.begin(),
              stream.made.begin() + std::min<size_t>(stream.made.size(), frames * 2), out);
  } else {
    resampleInto(stream, out, frames);
  }
}

std::unique_ptr<InputFile> openInput(int rate, int channels) {
  const char* path = std::getenv(inputVariable);
  if (!path || !*path) return nullptr;
  std::unique_ptr<kwAudioDecoder> decoder = kwAudioDecoder::open(path);
  if (!decoder) {
    kwLogOut(KW_LOG_ERROR, "kwSoundStream: %s \"%s\" cannot be read as sound; input is silent\n", inputVariable,
                path);
    std::fflush(stdout);
    return nullptr;
  }
  return std::make_unique<InputFile>(std::move(decoder), rate, channels);
}

}  // namespace

void kwSteppedStreamOpen(kwAudioHandler& app, int outputChannels, int inputChannels, int sampleRate,
                         int bufferSize, bool running) {
  if (stepped) kwSteppedStreamClose();
  auto stream = std::make_unique<SteppedStream>();
  stream->app = &app;
  stream->outputs = outputChannels;
  stream->inputs = inputChannels;
  stream->rate = sampleRate;
  stream->bufferSize = std::max(bufferSize, 1);
  stream->running = running;
  stream->inBlock.assign(static_cast<size_t>(stream->bufferSize) * inputChannels, 0.0f);
  stream->outBlock.assign(static_cast<size_t>(stream->bufferSize) * outputChannels, 0.0f);
  stream->used = stream->bufferSize;  // no block made yet
  stream->taken = kwAudioStepEnd(sampleRate);
  if (inputChannels > 0) stream->input = openInput(sampleRate, inputChannels);
  if (sampleRate != kwAudioStepRate()) {
    int error = 0;
    stream->converter = src_new(SRC_SINC_FASTEST, 2, &error);
  }
  stepped = stream.release();
  kwAudioSinkOptions options;
  options.name = "kitewire";
  options.render = render;
  options.user = stepped;
  stepped->sink = kwOpenStepSink(options);
}

bool kwSteppedStreamIsOpen() { return stepped != nullptr; }

void kwSteppedStreamStart() {
  if (stepped && !stepped->running) {
    stepped->running = true;
    stepped->taken = kwAudioStepEnd(stepped->rate);
  }
}

void kwSteppedStreamStop() {
  if (stepped) stepped->running = false;
}

void kwSteppedStreamClose() {
  if (!stepped) return;
  if (stepped->rendering) {
    // Its render closes it once the handler has returned.
    stepped->closeAfterRender = true;
    stepped->running = false;
    stepped = nullptr;
    return;
  }
  closeNow(stepped);
}
