// The JACK output over libjack: a client of its own (never starting a
// server) with two output ports, joined to the system's first two playback
// ports, whose process callback pulls a block and spreads it over the ports.
//
// A server that goes away: libjack calls the shutdown callback on a thread
// of its own, and may cancel that thread (asynchronously) when the client is
// closed, so the callback only raises a flag. A watchdog thread of the
// output sees the flag, waits for the thread that raised it to end and for
// any block in progress to finish, closes the client, prints the fallback
// line and hands the render callback to the timer. Nothing of ours runs on
// libjack's threads but the process callback and that flag.
#include <jack/jack.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/kwaudiosink.h"
#include "platform/log/kwlogcore.h"

namespace {

using namespace std::chrono_literals;

constexpr int kMaxBlock = 4096;  // frames pulled at once; longer periods take several pulls

// Whether a thread of this process still runs.
bool threadRuns(long tid) {
  return access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

class JackSink final : public kwAudioSink {
 public:
  explicit JackSink(const kwAudioSinkOptions& options)
      : options_(options), scratch_(static_cast<size_t>(kMaxBlock) * 2) {}

  ~JackSink() override {
    if (watchdog_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
      }
      wake_.notify_all();
      watchdog_.join();
    }
    closeClient();
    timer_.reset();
  }

  int rate() const override { return rate_; }
  bool silent() const override { return fellBack_.load(std::memory_order_acquire); }
  bool fellBack() const override { return fellBack_.load(std::memory_order_acquire); }

  // False when no server answers (*busy false) or the client could not be
  // set up (*busy true).
  bool open(bool* busy) {
    jack_status_t status;
    client_ = jack_client_open(options_.name.c_str(), JackNoStartServer, &status);
    if (!client_) {
      *busy = (status & JackServerFailed) == 0;
      return false;
    }
    rate_ = static_cast<int>(jack_get_sample_rate(client_));
    ports_[0] = jack_port_register(client_, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports_[1] = jack_port_register(client_, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!ports_[0] || !ports_[1] || rate_ <= 0 ||
        jack_set_process_callback(client_, &JackSink::process, this) != 0) {
      *busy = true;
      return false;
    }
    jack_on_info_shutdown(client_, &JackSink::shutdown, this);
    if (jack_activate(client_) != 0) {
      *busy = true;
      return false;
    }
    active_ = true;
    connectToPlayback();
    watchdog_ = std::thread([this] { watch(); });
    return true;
  }

 private:
  // ---- libjack's threads ----

  static int process(jack_nframes_t frames, void* self) {
    return static_cast<JackSink*>(self)->processBlock(frames);
  }

  int processBlock(jack_nframes_t frames) {
    inProcess_.store(true);
    if (lost_.load()) {
      inProcess_.store(false);
      return 0;
    }
    auto* left = static_cast<float*>(jack_port_get_buffer(ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(ports_[1], frames));
    for (jack_nframes_t done = 0; done < frames;) {
      const int chunk = static_cast<int>(std::min<jack_nframes_t>(frames - done, kMaxBlock));
      options_.render(scratch_.data(), chunk, options_.user);
      for (int i = 0; i < chunk; i++) {
        left[done + i] = scratch_[i * 2];
        right[done + i] = scratch_[i * 2 + 1];
      }
      done += static_cast<jack_nframes_t>(chunk);
    }
    inProcess_.store(false);
    return 0;
  }

  static void shutdown(jack_status_t, const char*, void* self) {
    auto* sink = static_cast<JackSink*>(self);
    sink->lostThread_.store(syscall(SYS_gettid));
    sink->lost_.store(true);
  }

  // ---- The watchdog's thread ----

  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      wake_.wait_for(lock, 20ms);
      if (quit_ || !lost_.load()) continue;
      lock.unlock();
      closeClient();
      if (!options_.fallbackLine.empty()) {
        kwLogOut(KW_LOG_WARNING, "%s\n", options_.fallbackLine.c_str());
      }
      kwAudioSinkOptions timerOptions = options_;
      timerOptions.preferredRate = rate_;
      timer_ = kwOpenTimerSink(timerOptions);
      fellBack_.store(true, std::memory_order_release);
      return;
    }
  }

  // ---- The watchdog's, or the destructor's once the watchdog has ended ----

  // Joins the ports to the first two physical playback ports (both to the
  // one there is, if only one).
  void connectToPlayback() {
    const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    if (!playback) return;
    if (playback[0]) {
      const char* second = playback[1] ? playback[1] : playback[0];
      jack_connect(client_, jack_port_name(ports_[0]), playback[0]);
      jack_connect(client_, jack_port_name(ports_[1]), second);
    }
    jack_free(playback);
  }

  void closeClient() {
    if (!client_) return;
    if (lost_.load()) {
      // libjack cancels its threads when the client closes: let the one that
      // reported the loss, and a block in progress, finish first.
      const auto deadline = std::chrono::steady_clock::now() + 2s;
      const long tid = lostThread_.load();
      while ((inProcess_.load() || (tid > 0 && threadRuns(tid))) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
      }
    } else if (active_) {
      jack_deactivate(client_);
    }
    jack_client_close(client_);
    client_ = nullptr;
  }

  kwAudioSinkOptions options_;
  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {};
  int rate_ = 0;
  bool active_ = false;
  std::vector<float> scratch_;  // the process callback's, kMaxBlock stereo frames

  std::atomic<bool> lost_{false};
  std::atomic<long> lostThread_{0};
  std::atomic<bool> inProcess_{false};
  std::atomic<bool> fellBack_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::thread watchdog_;
  std::unique_ptr<kwAudioSink> timer_;
};

}  // namespace

std::unique_ptr<kwAudioSink> kwOpenJackSink(const kwAudioSinkOptions& options, bool* busy) {
  // libjack's own messages are verbose; a missing server is ours to tell.
  kwAudioLibrariesToLog();
  bool refused = false;
  auto sink = std::make_unique<JackSink>(options);
  const bool opened = sink->open(&refused);
  if (busy) *busy = refused;
  if (!opened) return nullptr;
  return sink;
}
