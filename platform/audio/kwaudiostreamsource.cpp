// A stream's decoder thread: fills the ring of blocks ahead of the mixer,
// from the frame main asked for, polling for room. See StreamSource in
// kwaudioengineinternal.h for the mixer's side.
#include <chrono>

#include "platform/audio/kwaudioengineinternal.h"

namespace kwaudio {

void StreamSource::run() {
  std::uint32_t epoch = 0;
  std::uint64_t position = 0;
  bool idle = false;  // after a file end that cannot wrap (an empty file)
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (requestEpoch_ != epoch) {
      epoch = requestEpoch_;
      position = requestFrame_;
      lock.unlock();
      idle = !decoder_->seek(position);
      lock.lock();
      continue;
    }
    const unsigned write = writeIndex_.load(std::memory_order_relaxed);
    if (idle || write - readIndex_.load(std::memory_order_acquire) == kStreamBlocks) {
      wake_.wait_for(lock, std::chrono::milliseconds(5));
      continue;
    }
    lock.unlock();
    StreamBlock& block = blocks_[write % kStreamBlocks];
    int frames = 0;
    bool end = false;
    while (frames < kStreamBlockFrames) {
      const long got =
          decoder_->read(block.data + frames * decoder_->channels(), kStreamBlockFrames - frames);
      if (got <= 0) {
        end = true;  // a decoding error ends the file where it happens
        break;
      }
      frames += static_cast<int>(got);
    }
    if (!end && position + static_cast<std::uint64_t>(frames) >= decoder_->frames()) end = true;
    block.epoch = epoch;
    block.start = position;
    block.frames = frames;
    block.endsFile = end;
    writeIndex_.store(write + 1, std::memory_order_release);
    position += static_cast<std::uint64_t>(frames);
    if (end) {
      // Go on from the start, ready for a loop.
      position = 0;
      idle = decoder_->frames() == 0 || !decoder_->seek(0);
    }
    lock.lock();
  }
}

}  // namespace kwaudio
