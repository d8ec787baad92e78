/*
 * Implements the clock, data-path, number-to-text, browser and version helpers. Each clock
 * accessor goes through localNow, which reads the time once and splits it into local fields with
 * the reentrant localtime_r. Two accessors called in turn may therefore read different instants.
 * Messages go through the framework's logger, and the browser is started by the process-spawning
 * layer.
 */
#include "utils/kwutils.h"

#include <cstdio>
#include <ctime>
#include <sstream>

#include "platform/log/kwlogcore.h"
#include "platform/process/kwspawn.h"

namespace {

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm fields{};
  localtime_r(&now, &fields);
  return fields;
}

}  // namespace

int kwGetSeconds() { return localNow().tm_sec; }

int kwGetMinutes() { return localNow().tm_min; }

int kwGetHours() { return localNow().tm_hour; }

// tm_year counts years since 1900, and tm_mon counts months from 0 for January; both are shifted
// here into calendar numbering.
int kwGetYear() { return localNow().tm_year + 1900; }

int kwGetMonth() { return localNow().tm_mon + 1; }

int kwGetDay() { return localNow().tm_mday; }

int kwGetWeekday() { return localNow().tm_wday; }

std::string kwToDataPath(std::string path) {
  if (!path.empty() && path[0] == '/') return path;
  // compare looks only at the first five characters, so "data" alone does not match and becomes
  // "data/data".
  if (path.compare(0, 5, "data/") == 0) return path;
  return "data/" + path;
}

std::string kwToString(double value, int precision) {
  // A double's exact decimal expansion ends within 1074 digits after the
  // point (the smallest subnormal is 2^-1074): more digits would only be
  // zeros, and the C++ library formats on the stack.
  constexpr int kMaxPrecision = 1074;
  if (precision > kMaxPrecision) {
    kwLogOut(KW_LOG_WARNING,
             "kwToString: precision %d is more than the %d digits a double has; %d are used\n",
             precision, kMaxPrecision, kMaxPrecision);
    precision = kMaxPrecision;
  }
  std::ostringstream out;
  // In fixed notation the precision counts digits after the point: 3.14159 at precision 2 gives
  // "3.14".
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(precision);
  out << value;
  return out.str();
}

std::string kwToString(int value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

void kwLaunchBrowser(std::string url) {
  if (url.compare(0, 7, "http://") != 0) {
    kwLogOut(KW_LOG_ERROR, "kwLaunchBrowser: url must begin http://\n");
    return;
  }
  kwSpawnDetached("xdg-open", {url});
}

std::string kwGetVersionInfo() {
  std::ostringstream out;
  out << "kw version: "
      << "KW_0.05"
      << "\n";
  return out.str();
}
