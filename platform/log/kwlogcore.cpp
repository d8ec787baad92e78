// The logger's state and delivery: see kwlogcore.h.
//
// The level is an atomic read on every message; delivery (printing, or the
// handler) is serialised by one recursive lock, so lines from different
// threads never mix and a handler is never called twice at once. A message
// logged from inside the handler, on the handler's thread, is printed rather
// than handed back to it. The state is allocated once and never freed.
#include "platform/log/kwlogcore.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

constexpr kwLogLevel kDefaultLevel = KW_LOG_NOTICE;

struct LogState {
  std::atomic<int> level{kDefaultLevel};
  std::recursive_mutex delivery;
  // Guarded by delivery; shared so that a handler that replaces itself
  // finishes before it is destroyed.
  std::shared_ptr<const kwLogHandlerFunction> handler;
};

thread_local bool inHandler = false;

void writeToStream(kwLogStream stream, const char* text, std::size_t length) {
  FILE* file = stream == kwLogStream::out ? stdout : stderr;
  std::fwrite(text, 1, length, file);
  std::fflush(file);
}

bool levelFromName(const char* name, kwLogLevel& level) {
  static const struct {
    const char* name;
    kwLogLevel level;
  } kNames[] = {{"verbose", KW_LOG_VERBOSE},
                {"notice", KW_LOG_NOTICE},
                {"warning", KW_LOG_WARNING},
                {"error", KW_LOG_ERROR},
                {"silent", KW_LOG_SILENT}};
  for (const auto& entry : kNames) {
    if (std::strcmp(name, entry.name) == 0) {
      level = entry.level;
      return true;
    }
  }
  return false;
}

// The state, made at the first use with the level KITEWIRE_LOG_LEVEL names.
// A value that names no level is reported as the other KITEWIRE_ settings
// are, straight to standard output (the logger is not ready to take it yet).
LogState& state() {
  static LogState* const made = [] {
    auto* fresh = new LogState;
    const char* value = std::getenv("KITEWIRE_LOG_LEVEL");
    kwLogLevel level = kDefaultLevel;
    if (value != nullptr && value[0] != '\0') {
      if (levelFromName(value, level)) {
        fresh->level.store(level);
      } else {
        // Bytes outside printable ASCII are shown as \xNN, as the other
        // settings show them.
        std::string shown;
        for (const char* c = value; *c != '\0'; c++) {
          const unsigned char byte = static_cast<unsigned char>(*c);
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
          shown += byte >= 0x20 && byte < 0x7f ? std::string(1, *c) : std::string(escaped);
        }
        std::printf(
            "kitewire: KITEWIRE_LOG_LEVEL=%s is not verbose, notice, warning, error or "
            "silent; ignored\n",
            shown.c_str());
        std::fflush(stdout);
      }
    }
    return fresh;
  }();
  return *made;
}

void deliver(kwLogStream stream, kwLogLevel level, const char* text, std::size_t length) {
  LogState& log = state();
  std::lock_guard<std::recursive_mutex> hold(log.delivery);
  if (!log.handler || inHandler) {
    writeToStream(stream, text, length);
    return;
  }
  // The handler gets the message without its final line end.
  std::string message(text, length);
  if (!message.empty() && message.back() == '\n') message.pop_back();
  const std::shared_ptr<const kwLogHandlerFunction> handler = log.handler;
  inHandler = true;
  try {
    (*handler)(level, message);
  } catch (...) {
    // A handler that throws loses its message, not the caller's thread.
  }
  inHandler = false;
}

}  // namespace

// ----------------------------------------------------------------------------
// Printing
// ----------------------------------------------------------------------------

bool kwLogShows(kwLogLevel level) {
  return level < KW_LOG_SILENT &&
         static_cast<int>(level) >= state().level.load(std::memory_order_relaxed);
}

void kwLogPrintV(kwLogStream stream, kwLogLevel level, const char* format, va_list arguments) {
  if (!kwLogShows(level)) return;
  char small[512];
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(small, sizeof small, format, arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    va_end(again);
    deliver(stream, level, small, static_cast<std::size_t>(length));
    return;
  }
  std::unique_ptr<char[]> large(new char[static_cast<std::size_t>(length) + 1]);
  std::vsnprintf(large.get(), static_cast<std::size_t>(length) + 1, format, again);
  va_end(again);
  deliver(stream, level, large.get(), static_cast<std::size_t>(length));
}

void kwLogOut(kwLogLevel level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  kwLogPrintV(kwLogStream::out, level, format, arguments);
  va_end(arguments);
}

void kwLogErr(kwLogLevel level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  kwLogPrintV(kwLogStream::err, level, format, arguments);
  va_end(arguments);
}

void kwLogText(kwLogStream stream, kwLogLevel level, const std::string& text) {
  if (!kwLogShows(level)) return;
  deliver(stream, level, text.data(), text.size());
}

// ----------------------------------------------------------------------------
// Level and handler
// ----------------------------------------------------------------------------

void kwLogSetLevel(kwLogLevel level) {
  if (level < KW_LOG_VERBOSE || level > KW_LOG_SILENT) return;
  state().level.store(level);
}

kwLogLevel kwLogGetLevel() { return static_cast<kwLogLevel>(state().level.load()); }

void kwLogSetHandler(kwLogHandlerFunction handler) {
  LogState& log = state();
  std::shared_ptr<const kwLogHandlerFunction> made;
  if (handler) made = std::make_shared<const kwLogHandlerFunction>(std::move(handler));
  std::shared_ptr<const kwLogHandlerFunction> old;
  {
    // Waits for a message being handed over on another thread: once this
    // returns, the old handler is not called again.
    std::lock_guard<std::recursive_mutex> hold(log.delivery);
    old = std::move(log.handler);
    log.handler = std::move(made);
  }
}

// ----------------------------------------------------------------------------
// std::cerr capture
// ----------------------------------------------------------------------------

// Collects what is written into lines and logs each whole line; a last piece
// without a line end is logged when the capture ends. There is one, never
// freed: a library thread may still be writing into it as a capture ends.
struct kwLogCerrCapture::Buffer : std::streambuf {
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    std::lock_guard<std::mutex> hold(pendingGuard);
    pending.push_back(static_cast<char>(c));
    if (c == '\n') flushPending();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::lock_guard<std::mutex> hold(pendingGuard);
    for (std::streamsize i = 0; i < count; i++) {
      pending.push_back(text[i]);
      if (text[i] == '\n') flushPending();
    }
    return count;
  }

  // With pendingGuard held.
  void flushPending() {
    if (!pending.empty()) kwLogText(kwLogStream::err, level, pending);
    pending.clear();
  }

  std::mutex owner;  // held by the capture that has std::cerr
  std::mutex pendingGuard;
  kwLogLevel level = KW_LOG_VERBOSE;  // guarded by pendingGuard
  std::string pending;                // guarded by pendingGuard
  std::streambuf* saved = nullptr;    // the holder's
};

namespace {

kwLogCerrCapture::Buffer& cerrBuffer() {
  static kwLogCerrCapture::Buffer* const buffer = new kwLogCerrCapture::Buffer;
  return *buffer;
}

}  // namespace

kwLogCerrCapture::kwLogCerrCapture(kwLogLevel level) {
  Buffer& buffer = cerrBuffer();
  if (!buffer.owner.try_lock()) return;
  {
    std::lock_guard<std::mutex> hold(buffer.pendingGuard);
    buffer.level = level;
  }
  buffer.saved = std::cerr.rdbuf(&buffer);
  buffer_ = &buffer;
}

kwLogCerrCapture::~kwLogCerrCapture() {
  if (buffer_ == nullptr) return;
  std::cerr.rdbuf(buffer_->saved);
  {
    std::lock_guard<std::mutex> hold(buffer_->pendingGuard);
    buffer_->flushPending();
  }
  buffer_->owner.unlock();
}
