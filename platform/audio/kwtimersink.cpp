// The timer output: a thread that pulls blocks of 256 frames at real time and
// drops them, standing in for a device when there is none or its server went
// away. Depends on nothing but the standard library.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/kwaudiosink.h"

namespace {

constexpr int kTimerFrames = 256;

class TimerSink final : public kwAudioSink {
 public:
  explicit TimerSink(const kwAudioSinkOptions& options)
      : render_(options.render), user_(options.user), rate_(options.preferredRate) {
    thread_ = std::thread([this] { run(); });
  }

  ~TimerSink() override {
    running_.store(false, std::memory_order_release);
    thread_.join();
  }

  int rate() const override { return rate_; }
  bool silent() const override { return true; }

 private:
  void run() {
    std::vector<float> block(kTimerFrames * 2);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(kTimerFrames) / rate_));
    auto next = std::chrono::steady_clock::now();
    while (running_.load(std::memory_order_acquire)) {
      render_(block.data(), kTimerFrames, user_);
      next += period;
      const auto now = std::chrono::steady_clock::now();
      // After a stall of the whole machine, carry on from now instead of racing.
      if (now - next > std::chrono::milliseconds(200)) next = now;
      std::this_thread::sleep_until(next);
    }
  }

  kwAudioRender render_;
  void* user_;
  int rate_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<kwAudioSink> kwOpenTimerSink(const kwAudioSinkOptions& options) {
  return std::make_unique<TimerSink>(options);
}
