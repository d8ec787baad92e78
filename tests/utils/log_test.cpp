// The logger in one process: what each level lets through, on which stream;
// the handler; the public kwLog; std::cerr captured; many threads at once;
// messages while the process exits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kitewire.h"
#include "platform/log/kwlogcore.h"

namespace {

// One message of the table and how it is made: through the framework's
// internal call, the public one, or a real message of the framework.
struct Message {
  // level is what the message is logged at, and stream is where it must appear when printed. make
  // is a plain function pointer, so every lambda in the table must be captureless.
  kwLogLevel level;
  kwLogStream stream;
  std::string text;  // as printed
  void (*make)();
};

// The table is a function-local static built on its first use. The tests use it both to run the
// messages and to compute the expected output, in table order.
const std::vector<Message>& messages() {
  // Two entries are real framework messages: the kwToString precision warning and the
  // kwLaunchBrowser refusal. The last entry has no newline, and the expected text shows that
  // kwLogErr adds none.
  static const std::vector<Message> table = {
      {KW_LOG_VERBOSE, kwLogStream::err, "ALSA lib pcm.c:1:(open) said something\n",
       [] {
         kwLogErr(KW_LOG_VERBOSE, "ALSA lib %s:%d:(%s) said something\n", "pcm.c", 1, "open");
       }},
      {KW_LOG_NOTICE, kwLogStream::out, "SETUP: Setting up device 0\n",
       [] { kwLogOut(KW_LOG_NOTICE, "SETUP: Setting up device %i\n", 0); }},
      {KW_LOG_NOTICE, kwLogStream::out, "an application's note\n",
       [] { kwLog(KW_LOG_NOTICE, "an application's %s", "note"); }},
      {KW_LOG_WARNING, kwLogStream::out,
       "kwToString: precision 2000 is more than the 1074 digits a double has; 1074 are used\n",
       [] { kwToString(0.5, 2000); }},
      {KW_LOG_ERROR, kwLogStream::out, "kwLaunchBrowser: url must begin http://\n",
       [] { kwLaunchBrowser("ftp://example.org"); }},
      {KW_LOG_ERROR, kwLogStream::err, "no line end",
       [] { kwLogErr(KW_LOG_ERROR, "no line end"); }},
  };
  return table;
}

struct Printed {
  std::string out, err;
};

// Both streams are captured around run, so whatever the logger prints to stdout or stderr is
// returned separately.
Printed printedBy(void (*run)()) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run();
  Printed printed;
  printed.out = testing::internal::GetCapturedStdout();
  printed.err = testing::internal::GetCapturedStderr();
  return printed;
}

// Every test starts at NOTICE. TearDown also removes any handler, so a failing test cannot leave a
// handler or level behind for the next one.
class Log : public testing::Test {
 protected:
  void SetUp() override { kwSetLogLevel(KW_LOG_NOTICE); }
  void TearDown() override {
    kwSetLogHandler(nullptr);
    kwSetLogLevel(KW_LOG_NOTICE);
  }
};

// 9 and -1 are outside the enum and must leave ERROR in place.
TEST_F(Log, ALevelSetStaysAndAValueOutsideTheEnumChangesNothing) {
  kwSetLogLevel(KW_LOG_ERROR);
  EXPECT_EQ(kwGetLogLevel(), KW_LOG_ERROR);
  kwSetLogLevel(static_cast<kwLogLevel>(9));
  EXPECT_EQ(kwGetLogLevel(), KW_LOG_ERROR) << "a value outside the enum changes nothing";
  kwSetLogLevel(static_cast<kwLogLevel>(-1));
  EXPECT_EQ(kwGetLogLevel(), KW_LOG_ERROR);
}

// A message appears when its level is at least the set one, except that SILENT shows nothing, not
// even errors. At WARNING the warning and the first error go to stdout and "no line end" goes to
// stderr.
TEST_F(Log, EachLevelShowsItsMessagesAndThoseAboveOnTheirStreams) {
  for (kwLogLevel level :
       {KW_LOG_VERBOSE, KW_LOG_NOTICE, KW_LOG_WARNING, KW_LOG_ERROR, KW_LOG_SILENT}) {
    SCOPED_TRACE(level);
    kwSetLogLevel(level);
    Printed expected;
    for (const Message& message : messages()) {
      if (message.level >= level && level != KW_LOG_SILENT) {
        (message.stream == kwLogStream::out ? expected.out : expected.err) += message.text;
      }
    }
    const Printed printed = printedBy([] {
      for (const Message& message : messages()) message.make();
    });
    EXPECT_EQ(printed.out, expected.out);
    EXPECT_EQ(printed.err, expected.err);
  }
}

// While a handler is set, nothing is printed. The handler receives each message that would have
// been shown, with its level and one trailing newline removed.
TEST_F(Log, TheHandlerReceivesWhatWouldHavePrinted) {
  for (kwLogLevel level : {KW_LOG_VERBOSE, KW_LOG_WARNING, KW_LOG_SILENT}) {
    SCOPED_TRACE(level);
    kwSetLogLevel(level);
    // The handler lambda captures nothing, so it reaches this vector as a static. The vector is
    // cleared for each level.
    static std::vector<std::pair<kwLogLevel, std::string>> received;
    received.clear();
    kwSetLogHandler(
        [](kwLogLevel at, const std::string& text) { received.emplace_back(at, text); });
    std::vector<std::pair<kwLogLevel, std::string>> expected;
    for (const Message& message : messages()) {
      if (message.level < level || level == KW_LOG_SILENT) continue;
      std::string text = message.text;
      // Only one newline is removed. "no line end" reaches the handler unchanged.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      expected.emplace_back(message.level, text);
    }
    const Printed printed = printedBy([] {
      for (const Message& message : messages()) message.make();
    });
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(received, expected);
  }
  // An empty handler prints again.
  kwSetLogLevel(KW_LOG_NOTICE);
  // Setting a null handler brings back printing.
  kwSetLogHandler(nullptr);
  EXPECT_EQ(printedBy([] { kwLog(KW_LOG_ERROR, "printed again\n"); }).out, "printed again\n");
}

// A message logged inside the handler is printed instead of reentering it. Clearing the handler
// during its own call means it runs only for "first", and "second" is printed. The expected output
// also shows that kwLog ends a line that lacks a newline.
TEST_F(Log, AMessageFromInsideTheHandlerIsPrintedAndAHandlerMayReplaceItself) {
  // calls is static so the captureless handler can reach it, and it is reset because a static
  // keeps its value if the test repeats.
  static int calls = 0;
  calls = 0;
  kwSetLogHandler([](kwLogLevel, const std::string& text) {
    calls++;
    kwLog(KW_LOG_NOTICE, "seen: %s", text.c_str());
    kwSetLogHandler(nullptr);  // its own storage outlives this call
    kwLog(KW_LOG_NOTICE, "still running");
  });
  const Printed printed = printedBy([] {
    kwLog(KW_LOG_ERROR, "first");
    kwLog(KW_LOG_ERROR, "second");
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(printed.out, "seen: first\nstill running\nsecond\n");
}

// Each line written to std::cerr while captured becomes one message at the capture's level. The
// leading "\n" gives an empty message. The pieces up to the next newline join into one message,
// and the second "\n" gives another empty one. The unfinished "a last piece" is delivered when
// capture ends, still at VERBOSE because the nested capture did not take over.
TEST_F(Log, CapturedStandardErrorIsLoggedALineAtATime) {
  std::vector<std::pair<kwLogLevel, std::string>> received;
  kwSetLogLevel(KW_LOG_VERBOSE);
  // This handler captures received by reference, so it is removed before received goes out of
  // scope.
  kwSetLogHandler([&](kwLogLevel at, const std::string& text) { received.emplace_back(at, text); });
  {
    kwLogCerrCapture capture(KW_LOG_VERBOSE);
    std::cerr << "\nRtApiPulse::DeviceInfo pa_context_connect() failed: "
              << "Connection refused"
              << "\n\n";
    {
      kwLogCerrCapture nested(KW_LOG_ERROR);  // cerr is taken already: left alone
      std::cerr << "a last piece";
    }
  }
  kwSetLogHandler(nullptr);
  const std::vector<std::pair<kwLogLevel, std::string>> expected = {
      {KW_LOG_VERBOSE, ""},
      {KW_LOG_VERBOSE, "RtApiPulse::DeviceInfo pa_context_connect() failed: Connection refused"},
      {KW_LOG_VERBOSE, ""},
      {KW_LOG_VERBOSE, "a last piece"},
  };
  EXPECT_EQ(received, expected);
  // Given back: std::cerr writes to standard error again.
  kwSetLogLevel(KW_LOG_SILENT);
  testing::internal::CaptureStderr();
  std::cerr << "direct" << std::flush;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "direct");
}

// Threads log while the level and the handler change under them: no call of
// a handler overlaps another, and a handler is not called once replaced.
TEST_F(Log, ThreadsLogWhileTheLevelAndTheHandlerChange) {
  // Statics let the captureless handler share counters. inside is above zero on entry only when
  // another call is still running, and lateCalls counts calls that begin after the final
  // replacement.
  static std::atomic<int> inside{0};
  static std::atomic<int> overlaps{0};
  static std::atomic<int> handled{0};
  static std::atomic<bool> replaced{false};
  static std::atomic<int> lateCalls{0};
  auto handler = [](kwLogLevel, const std::string& text) {
    if (inside.fetch_add(1) != 0) overlaps++;
    if (replaced.load()) lateCalls++;
    if (text.rfind("thread ", 0) == 0) handled++;
    inside--;
  };
  // Messages logged while no handler is set are printed, so stdout is captured to keep them out of
  // the test output.
  testing::internal::CaptureStdout();
  kwSetLogHandler(handler);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // The four threads log at WARNING, which passes at NOTICE and is filtered at ERROR, so
  // alternating the level switches their messages on and off.
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t, &stop] {
      for (int i = 0; !stop.load(); i++) kwLogOut(KW_LOG_WARNING, "thread %d message %d\n", t, i);
    });
  }
  // Until every kind of change has been made a few times and some messages
  // reached a handler (a few seconds at most on a loaded machine).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The loop makes at least 60 rounds and continues until 100 messages were handled, for no more
  // than 5 seconds. Odd rounds set ERROR. Every third round installs an empty handler, which sends
  // messages back to printing.
  for (int round = 0;
       (round < 60 || handled.load() < 100) && std::chrono::steady_clock::now() < giveUp; round++) {
    kwSetLogLevel(round % 2 ? KW_LOG_ERROR : KW_LOG_NOTICE);
    kwSetLogHandler(round % 3 ? kwLogHandlerFunction(handler) : kwLogHandlerFunction());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kwSetLogLevel(KW_LOG_NOTICE);
  kwSetLogHandler(nullptr);
  // replaced is set only after kwSetLogHandler(nullptr) returns, so any handler call that starts
  // afterwards counts as late.
  replaced = true;
  // The threads keep logging for 5 ms after the replacement, which gives a late call time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(lateCalls.load(), 0);
  // At least one thread message must have reached a handler, or the checks above prove nothing.
  EXPECT_GT(handled.load(), 0);
}

// At exit: an exit handler and a static object's destructor still log.
struct LogsWhenDestroyed {
  // This destructor runs during static destruction, after std::exit has begun.
  ~LogsWhenDestroyed() { kwLogErr(KW_LOG_ERROR, "from a destructor at exit\n"); }
};

// The block runs in a child process, and its stderr must match the pattern. Exit handlers run in
// the reverse order of registration, and the static was constructed before std::atexit was called,
// so the exit handler's line comes first. The handler is still installed at both points.
TEST(LogAtExit, MessagesPrintedWhileTheProcessExits) {
  EXPECT_EXIT(
      {
        static LogsWhenDestroyed logs;
        (void)logs;
        std::atexit([] { kwLogErr(KW_LOG_ERROR, "from an exit handler\n"); });
        kwSetLogHandler([](kwLogLevel, const std::string& text) {
          // The handler writes with fprintf, not through the logger, so its output does not depend
          // on the log level.
          std::fprintf(stderr, "handled: %s\n", text.c_str());
        });
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "handled: from an exit handler\nhandled: from a destructor at exit\n");
}

}  // namespace
