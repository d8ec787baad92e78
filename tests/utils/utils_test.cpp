#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kitewire.h"

namespace {

// Only names that begin with exactly "data/" or with "/" stay unchanged. The check is
// case-sensitive: "data" without a slash and "Data/" are both prefixed, an empty name gives
// "data/", and a drive-letter path is treated as relative.
TEST(DataPath, PrefixesRelativeNames) {
  const struct {
    const char* in;
    const char* out;
  } table[] = {{"image.png", "data/image.png"},
               {"data/image.png", "data/image.png"},
               {"/tmp/a.png", "/tmp/a.png"},
               {"Data/a.png", "data/Data/a.png"},
               {"dat", "data/dat"},
               {"data", "data/data"},
               {"", "data/"},
               {"./a.png", "data/./a.png"},
               {"C:\\a.png", "data/C:\\a.png"}};
  for (const auto& row : table) EXPECT_EQ(kwToDataPath(row.in), row.out) << row.in;
}

// The precision is the exact number of decimal places, and zero gives no decimal point.
TEST(ToString, FormatsFixedPointAndIntegers) {
  EXPECT_EQ(kwToString(3.14159, 2), "3.14");
  EXPECT_EQ(kwToString(2.0, 0), "2");
  EXPECT_EQ(kwToString(0.5, 3), "0.500");
  EXPECT_EQ(kwToString(1.0, 3), "1.000");
  EXPECT_EQ(kwToString(-42), "-42");
  EXPECT_EQ(kwToString(0), "0");
}

// 1076 characters is "0." plus 1074 digits. A larger precision is cut to 1074, with the warning
// printed on stdout.
TEST(ToString, BoundsThePrecisionToTheDigitsADoubleHas) {
  // The smallest subnormal needs all 1074 digits; more would be zeros.
  const std::string tiny = kwToString(4.9406564584124654e-324, 1074);
  EXPECT_EQ(tiny.size(), 1076u);
  EXPECT_EQ(tiny.substr(0, 6), "0.0000");
  EXPECT_NE(tiny.back(), '0');

  testing::internal::CaptureStdout();
  const std::string one = kwToString(1.0, 100000000);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "kwToString: precision 100000000 is more than the 1074 digits a double has; 1074 are "
            "used\n");
  EXPECT_EQ(one, "1." + std::string(1074, '0'));

  testing::internal::CaptureStdout();
  // The largest int precision is cut the same way and also warns.
  EXPECT_EQ(kwToString(0.5, 2147483647).size(), 1076u);
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");

  // A negative precision is the stream's default of six digits.
  EXPECT_EQ(kwToString(0.5, -3), "0.500000");
}

TEST(Version, IsTheTagAndANewline) { EXPECT_EQ(kwGetVersionInfo(), "kw version: KW_0.05\n"); }

// The clock is read before and after the fields. If the second changed in between, the fields may
// come from different seconds, so they are read again. If all three attempts fail, the test checks
// nothing.
TEST(Clock, FieldsMatchTheLocalTime) {
  for (int attempt = 0; attempt < 3; attempt++) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int fields[] = {kwGetYear(),  kwGetMonth(),   kwGetDay(),    kwGetWeekday(),
                          kwGetHours(), kwGetMinutes(), kwGetSeconds()};
    if (std::time(nullptr) != now) continue;  // the second changed: read again
    EXPECT_EQ(fields[0], local.tm_year + 1900);
    EXPECT_EQ(fields[1], local.tm_mon + 1);
    EXPECT_EQ(fields[2], local.tm_mday);
    EXPECT_EQ(fields[3], local.tm_wday);
    EXPECT_EQ(fields[4], local.tm_hour);
    EXPECT_EQ(fields[5], local.tm_min);
    EXPECT_EQ(fields[6], local.tm_sec);
    return;
  }
}

// A stand-in xdg-open first in PATH records the arguments it receives.
class LaunchBrowser : public testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place. A failing ASSERT in SetUp ends the test before the test
  // body runs.
  void SetUp() override {
    char pattern[] = "/tmp/kwbrowserXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    record_ = dir_ + "/args";
    std::ofstream script(dir_ + "/xdg-open");
    // The script writes to a .tmp file and renames it, so recorded() never opens a half-written
    // record. The last line is $#, the argument count.
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record_ << ".tmp'\n"
           << "printf '%s\\n' \"$#\" >> '" << record_ << ".tmp'\n"
           << "mv '" << record_ << ".tmp' '" << record_ << "'\n";
    script.close();
    chmod((dir_ + "/xdg-open").c_str(), 0755);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The directory is prepended so this xdg-open is found before any other.
    setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
  }
  // PATH is restored first. rmdir succeeds only once both files are gone.
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    std::remove(record_.c_str());
    std::remove((dir_ + "/xdg-open").c_str());
    rmdir(dir_.c_str());
  }

  // The recorded argument lines, waiting up to five seconds for them.
  std::vector<std::string> recorded() {
    // The record may appear later than the call returns, so the file is polled every 10 ms, 500
    // times. The lines are returned at the first successful open, or an empty list if the file
    // never appears.
    for (int i = 0; i < 500; i++) {
      std::ifstream in(record_);
      if (in) {
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  std::string dir_, record_, oldPath_;
};

TEST_F(LaunchBrowser, PassesTheAddressUnchangedAsOneArgument) {
  // The address holds a space, semicolons, $HOME, $(...), quotes and backticks. Expecting exactly
  // the address and a count of 1 shows that it reached the program as one argument and was not
  // interpreted by a shell.
  const std::string url = "http://example.test/a b;touch \"$HOME/x\";$(id) 'q'`uname`";
  kwLaunchBrowser(url);
  EXPECT_EQ(recorded(), (std::vector<std::string>{url, "1"}));
}

TEST_F(LaunchBrowser, RefusesAddressesWithoutHttp) {
  // The prefix check is exact and lowercase: no scheme, https and an uppercase HTTP are all
  // refused, each with the same message.
  for (const char* url : {"example.test/page", "https://example.test", "HTTP://x"}) {
    testing::internal::CaptureStdout();
    kwLaunchBrowser(url);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kwLaunchBrowser: url must begin http://\n");
  }
  // Waits 200 ms so that a launch started anyway would have had time to write its record.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::ifstream in(record_);
  EXPECT_FALSE(in.good()) << "nothing may be opened";
}

}  // namespace
