// A movie's time base: a time in movie units that runs at a rate on the
// movie layer's clock, with looping. Pure arithmetic, no threads, no FFmpeg.
//
// Without looping the time stops at 0 and at the duration. With the loop flag
// it starts again at the other end; with the loop and palindrome flags it
// turns round at either end, the picture then running against the sign of
// the rate. The time is anchored (a time at a clock reading) whenever the
// rate, the time or the flags change, so a time read back is exact.
#pragma once

#include <cstdint>

class kwMovieTimeBase {
 public:
  void setDuration(int64_t units, long unitsPerSecond);

  // The current time in movie units, 0..duration.
  double time(double now);
  // Seeks to time (clamped), keeping the direction of a palindrome.
  void setTime(double units, double now);
  // Held to +-kwMovieMaxRate; NaN is 0.
  void setRate(double rate, double now);
  double rate() const { return rate_; }
  void setFlags(long flags, double now);
  long flags() const { return flags_; }
  // +1 when the time runs forwards, -1 backwards, 0 when it stands still.
  int direction(double now);

 private:
  // The unfolded time at now: 0..duration, or 0..2 x duration in a
  // palindrome, whose second half runs back from the end. Re-anchors when it
  // wraps or stops at an end.
  double unfolded(double now);
  bool palindrome() const;

  int64_t duration_ = 0;
  long unitsPerSecond_ = 1;
  double rate_ = 0.0;
  long flags_ = 0;
  double anchorUnits_ = 0.0;
  double anchorClock_ = 0.0;
};
