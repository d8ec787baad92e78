// The events file of headless runs, read as a run's start reads it: lines of
// every kind of white space and of bytes that are not text, over-long lines,
// and paths that are no regular file. Events read are delivered to recording
// callbacks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/freeglut.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/kwrunsettings.h"
#include "support/kwoutput.h"

namespace {

// Shared record of the events the callbacks receive, as readable strings; SetUp and every table
// row clear it, so each check sees only the events of one start.
std::vector<std::string> delivered;

// Records the key's decimal code and ignores the mouse position, so 'a' becomes "key 97".
void keyDown(unsigned char key, int, int) { delivered.push_back("key " + std::to_string(key)); }
void keyUp(unsigned char key, int, int) { delivered.push_back("release " + std::to_string(key)); }
void specialDown(int key, int, int) { delivered.push_back("special " + std::to_string(key)); }
void specialUp(int key, int, int) { delivered.push_back("special up " + std::to_string(key)); }
// Any state other than GLUT_DOWN is recorded as "unpress", followed by the button and the
// position.
void button(int b, int state, int x, int y) {
  delivered.push_back((state == GLUT_DOWN ? "press " : "unpress ") + std::to_string(b) + " " +
                      std::to_string(x) + " " + std::to_string(y));
}
void drag(int x, int y) { delivered.push_back("drag " + std::to_string(x) + " " + std::to_string(y)); }
void move(int x, int y) { delivered.push_back("move " + std::to_string(x) + " " + std::to_string(y)); }

class EventsFile : public testing::Test {
 protected:
  void SetUp() override {
    // Only KITEWIRE_EVENTS, set by start, takes part in the runs below; the other settings are
    // cleared so the test's environment cannot add to what start prints.
    for (const char* name : {"KITEWIRE_FRAMES", "KITEWIRE_SCREENSHOT", "KITEWIRE_FIXED_STEP", "KITEWIRE_SEED"}) {
      unsetenv(name);
    }
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array; on failure
    // the ASSERT ends SetUp.
    char pattern[] = "/tmp/kwevents-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    delivered.clear();
  }
  void TearDown() override {
    // Removes the variable start set and the folder with every file made in it.
    unsetenv("KITEWIRE_EVENTS");
    std::filesystem::remove_all(folder);
  }

  // Every call writes the same path and replaces the previous content; binary mode keeps bytes
  // such as \r and \0 as they are. The temporary stream is closed before the path is returned.
  std::string write(const std::string& content) {
    const std::string path = folder + "/events.txt";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Starts the run settings on path: what they printed, and *ok.
  std::string start(const std::string& path, bool* ok) {
    setenv("KITEWIRE_EVENTS", path.c_str(), 1);
    // The callbacks are given in the order of kwInputDispatch's fields.
    const kwInputDispatch dispatch{keyDown, keyUp, specialDown, specialUp, button, drag, move};
    return kwtest::stdoutOf([&] {
      *ok = kwRunSettingsStart(dispatch);
      // INT_MAX as the frame lets this one call deliver the events of frames 1, 3 and 4 from the
      // table.
      if (*ok) kwRunSettingsBeforeUpdate(INT_MAX);
    });
  }

  std::string folder;
};

TEST_F(EventsFile, LinesOfEveryKindOfWhiteSpaceAndByte) {
  // "1 key a" is 7 bytes, so the padding makes the line exactly 4096 bytes without its newline;
  // the 4097-byte row adds one more space.
  const std::string longLine = "1 key a" + std::string(4096 - 7, ' ');
  const struct {
    const char* what;
    std::string content;
    std::vector<std::string> events;  // delivered, when the file is good
    std::string error;                // else the message after "line "
  } table[] = {
      {"a vertical tab alone", "\v\n3 key a\n", {"key 97"}, ""},
      {"a form feed alone", "\f", {}, ""},
      {"every white space, no newline at the end", " \t\v\f\r", {}, ""},
      {"words split by \\v, \\f and \\t, CRLF", "1\vkey\fb\r\n2\trelease\t\tb\r\n", {"key 98", "release 98"}, ""},
      {"a comment of control bytes", "# \x01\x1b[2J\n4 move 3 -4\n", {"move 3 -4"}, ""},
      {"a line of exactly 4096 bytes", longLine + "\n", {"key 97"}, ""},
      {"a line of 4097 bytes", "1 key a\n" + longLine + " \n", {}, "2: the line is longer than 4096 bytes"},
      {"control bytes in a verb", "2 jump\x01\x7f\n", {}, "1: unknown event 'jump\\x01\\x7f'"},
      {"bytes above ASCII in a frame", "1 key a\n\x80\xff 2\n", {}, "2: the frame '\\x80\\xff' is not a whole number from 1"},
      {"a byte 0 after a frame's digits", std::string("12\0 key a\n", 10), {}, "1: the frame '12\\x00' is not a whole number from 1"},
      {"a byte 0 after a key", std::string("1 key a\0\n", 9), {}, "1: unknown key 'a\\x00'"},
      {"an escape sequence in a key", "1 key \x1b[31m\n", {}, "1: unknown key '\\x1b[31m'"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // The fixture clears only once per test, so each row clears again.
    delivered.clear();
    bool ok = false;
    const std::string path = write(row.content);
    const std::string out = start(path, &ok);
    if (row.error.empty()) {
      EXPECT_TRUE(ok) << out;
      EXPECT_EQ(out, "");
      EXPECT_EQ(delivered, row.events);
    } else {
      EXPECT_FALSE(ok);
      // Bytes that are not printable text are shown as \xNN; for example, byte 1 in a verb appears
      // as 'jump\x01\x7f'.
      EXPECT_EQ(out, "kitewire: KITEWIRE_EVENTS " + path + " line " + row.error + "\n");
      EXPECT_TRUE(delivered.empty());
    }
  }
}

TEST_F(EventsFile, OnlyARegularFileOfAtMost64MBIsRead) {
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A name with an escape byte in it is shown escaped.
  const std::string oddFifo = folder + "/odd\x1b[2Jname";
  ASSERT_EQ(mkfifo(oddFifo.c_str(), 0600), 0);
  const std::string large = folder + "/large.txt";
  { std::ofstream(large) << "1 key a\n"; }
  // 64 MB taken as 64 * 1024 * 1024 gives 67108865 bytes, one over the limit; truncate extends the
  // file without writing data.
  ASSERT_EQ(truncate(large.c_str(), 64LL * 1024 * 1024 + 1), 0);  // sparse: nothing is written
  const struct {
    std::string path;
    std::string message;  // after "kitewire: KITEWIRE_EVENTS: cannot read "
  } table[] = {
      {folder, folder + ": it is a folder, not a file"},
      {fifo, fifo + ": it is not a regular file (a pipe, a device or a socket)"},
      {oddFifo, folder + "/odd\\x1b[2Jname: it is not a regular file (a pipe, a device or a socket)"},
      {"/dev/zero", "/dev/zero: it is not a regular file (a pipe, a device or a socket)"},
      {large, large + ": it is larger than 64 MB"},
      {folder + "/missing.txt", folder + "/missing.txt: No such file or directory"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    // ok starts true, so the check below shows that start itself set it false.
    bool ok = true;
    const std::string out = start(row.path, &ok);
    EXPECT_FALSE(ok);
    // For a missing file the reason is the system's error text.
    EXPECT_EQ(out, "kitewire: KITEWIRE_EVENTS: cannot read " + row.message + "\n");
  }
  // An empty file is a run without events.
  bool ok = false;
  EXPECT_EQ(start(write(""), &ok), "");
  EXPECT_TRUE(ok);
}

}  // namespace
