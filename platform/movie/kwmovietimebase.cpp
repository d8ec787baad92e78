/*
 * Keeps the time as an anchor (units at a clock reading) plus rate × elapsed clock × units per
 * second. unfolded folds that into the loop or clamps it at the ends, and time, direction and the
 * setters of time, rate and flags all read through it.
 */
#include "platform/movie/kwmovietimebase.h"

#include <algorithm>
#include <cmath>

#include "platform/movie/kwmovie.h"

void kwMovieTimeBase::setDuration(int64_t units, long unitsPerSecond) {
  duration_ = std::max<int64_t>(units, 0);
  unitsPerSecond_ = unitsPerSecond;
  anchorUnits_ = std::min(anchorUnits_, static_cast<double>(duration_));
}

bool kwMovieTimeBase::palindrome() const {
  return (flags_ & kwMovieLoopTimeBase) && (flags_ & kwMoviePalindromeLoopTimeBase);
}

double kwMovieTimeBase::unfolded(double now) {
  const double d = static_cast<double>(duration_);
  // Anchor 100, then 2 clock seconds at rate 0.5 and 600 units a second: 100 + 2 × 0.5 × 600 =
  // 700.
  double u = anchorUnits_ + (now - anchorClock_) * rate_ * static_cast<double>(unitsPerSecond_);
  if (d <= 0.0) {
    u = 0.0;
  } else if (palindrome() || (flags_ & kwMovieLoopTimeBase)) {
    const double period = palindrome() ? 2.0 * d : d;
    if (u < 0.0 || u >= period) {
      // Palindrome with d = 1000: 2300 becomes 300, and −200 becomes 1800, which time() reads as
      // 200.
      u = std::fmod(u, period);
      if (u < 0.0) u += period;
      if (u >= period) u = 0.0;  // fmod of a value just below 0 rounds up
    } else {
      return u;
    }
  } else if (u < 0.0 || u > d) {
    u = std::clamp(u, 0.0, d);
  } else {
    return u;
  }
  // Counting on from the wrapped or clamped value keeps the offset from growing past an end.
  anchorUnits_ = u;
  anchorClock_ = now;
  return u;
}

double kwMovieTimeBase::time(double now) {
  const double u = unfolded(now);
  const double d = static_cast<double>(duration_);
  return palindrome() && u > d ? 2.0 * d - u : u;
}

int kwMovieTimeBase::direction(double now) {
  if (rate_ == 0.0) return 0;
  const int sign = rate_ > 0.0 ? 1 : -1;
  const double u = unfolded(now);
  return palindrome() && u > static_cast<double>(duration_) ? -sign : sign;
}

void kwMovieTimeBase::setTime(double units, double now) {
  const double d = static_cast<double>(duration_);
  const double t = std::clamp(units, 0.0, d);
  const bool goingBack = palindrome() && unfolded(now) > d;
  // t = 300 in the returning half anchors at 1700, so the picture keeps running back.
  anchorUnits_ = goingBack && t < d ? 2.0 * d - t : t;
  anchorClock_ = now;
}

void kwMovieTimeBase::setRate(double rate, double now) {
  // The time so far is fixed at the old rate first, so the new rate does not rescale it.
  anchorUnits_ = unfolded(now);
  anchorClock_ = now;
  // An infinite rate would make the time NaN, and no time from it an integer.
  rate_ = std::isnan(rate) ? 0.0 : std::clamp(rate, -kwMovieMaxRate, kwMovieMaxRate);
}

void kwMovieTimeBase::setFlags(long flags, double now) {
  const double t = time(now);
  flags_ = flags;
  anchorUnits_ = t;
  anchorClock_ = now;
}
