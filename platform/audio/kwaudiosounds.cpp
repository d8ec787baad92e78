// Loading sounds: a sample decoded whole at load, growing with what decodes,
// or a stream handed to a decoder thread of its own. Main thread.
#include <algorithm>
#include <new>
#include <string>
#include <system_error>

#include "platform/audio/kwaudioengineinternal.h"

using namespace kwaudio;

namespace {

// Decodes a whole file into samples, growing with what decodes: a header may
// declare far more than the file holds. False when the file ends before the
// length it declares, or breaks.
bool decodeWhole(kwAudioDecoder& decoder, std::uint64_t length, std::vector<float>& samples) {
  constexpr long kChunk = 65536;
  const size_t channels = static_cast<size_t>(decoder.channels());
  std::vector<float> chunk(kChunk * channels);
  samples.reserve(std::min<std::uint64_t>(length, kChunk * 16) * channels);
  std::uint64_t done = 0;
  while (done < length) {
    const long want = static_cast<long>(std::min<std::uint64_t>(length - done, kChunk));
    const long got = decoder.read(chunk.data(), want);
    if (got <= 0) return false;
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * channels);
    done += static_cast<std::uint64_t>(got);
  }
  samples.shrink_to_fit();
  return true;
}

std::unique_ptr<kwAudioSoundData> loadSound(const char* path, bool stream, std::string* why) {
  std::unique_ptr<kwAudioDecoder> decoder = kwAudioDecoder::open(path);
  if (!decoder || decoder->frames() > 0xffffffffu) return nullptr;
  if (!stream && decoder->frames() > kwAudioMaxSampleFrames) {
    if (why) {
      *why = "it declares " + std::to_string(decoder->frames()) +
             " frames, more than a sound loaded whole may hold (" +
             std::to_string(kwAudioMaxSampleFrames) + "); load it as a stream";
    }
    return nullptr;
  }
  auto sound = std::make_unique<kwAudioSoundData>();
  sound->stream = stream;
  sound->channels = decoder->channels();
  sound->rate = decoder->sampleRate();
  sound->length = decoder->frames();
  if (!stream) {
    if (!decodeWhole(*decoder, sound->length, sound->samples)) return nullptr;
    return sound;
  }
  // The file must reach the end it announces.
  if (sound->length > 0) {
    float last[2];
    if (!decoder->seek(sound->length - 1) || decoder->read(last, 1) != 1 || !decoder->seek(0)) {
      return nullptr;
    }
  }
  sound->source = std::make_unique<StreamSource>(std::move(decoder));
  return sound;
}

}  // namespace

kwAudioSound kwAudioCreateSound(const char* path, bool stream, std::string* why) {
  kwAudioOpen(32);
  reclaim();
  try {
    std::unique_ptr<kwAudioSoundData> sound = loadSound(path, stream, why);
    if (!sound) return {};
    sys.sounds.reserve(sys.sounds.size() + 1);
    sound->id = ++soundCounter;
    kwAudioSound handle{sound.get(), sound->id};
    sys.sounds.push_back(std::move(sound));
    return handle;
  } catch (const std::bad_alloc&) {
    if (why) *why = "not enough memory to load it";
  } catch (const std::system_error&) {  // a stream's decoder thread could not start
    if (why) *why = "its decoder thread could not start";
  }
  return {};
}

std::string kwAudioWhyUnreadable(const char* path) { return kwAudioDecoder::whyUnreadable(path); }

void kwAudioReleaseSound(kwAudioSound sound) {
  kwAudioSoundData* data = current(sound);
  if (!data) return;
  reclaim();
  for (int i = 0; i < static_cast<int>(sys.channels.size()); i++) {
    if (sys.channels[i].sound == data) sys.channels[i].active = false;
  }
  data->released = true;
  Command command{};
  command.op = Op::release;
  command.sound = data;
  send(command);
}

unsigned int kwAudioSoundLength(kwAudioSound sound) {
  const kwAudioSoundData* data = current(sound);
  return data ? static_cast<unsigned int>(data->length) : 0;
}
