// Easing curves: how a value moves from its start to its end over time.
//
//   float t = kwClamp((now - start) / duration, 0, 1);
//   float x = kwLerp(fromX, toX, kwEase(KW_EASE_OUT_CUBIC, t));
//
// The standard curves of animation tools: each kind comes in three forms,
// IN (starts slowly), OUT (ends slowly) and IN_OUT (both, with the middle at
// 0.5). Every curve gives 0 at t = 0 and 1 at t = 1; BACK goes a little
// beyond its ends before settling, ELASTIC swings about them, BOUNCE rebounds
// from them and stays within 0..1.
#pragma once

#include "utils/kwexport.h"

enum kwEasing : int {
  KW_EASE_LINEAR,
  KW_EASE_IN_SINE, KW_EASE_OUT_SINE, KW_EASE_IN_OUT_SINE,
  KW_EASE_IN_QUAD, KW_EASE_OUT_QUAD, KW_EASE_IN_OUT_QUAD,
  KW_EASE_IN_CUBIC, KW_EASE_OUT_CUBIC, KW_EASE_IN_OUT_CUBIC,
  KW_EASE_IN_QUART, KW_EASE_OUT_QUART, KW_EASE_IN_OUT_QUART,
  KW_EASE_IN_QUINT, KW_EASE_OUT_QUINT, KW_EASE_IN_OUT_QUINT,
  KW_EASE_IN_EXPO, KW_EASE_OUT_EXPO, KW_EASE_IN_OUT_EXPO,
  KW_EASE_IN_CIRC, KW_EASE_OUT_CIRC, KW_EASE_IN_OUT_CIRC,
  KW_EASE_IN_BACK, KW_EASE_OUT_BACK, KW_EASE_IN_OUT_BACK,
  KW_EASE_IN_ELASTIC, KW_EASE_OUT_ELASTIC, KW_EASE_IN_OUT_ELASTIC,
  KW_EASE_IN_BOUNCE, KW_EASE_OUT_BOUNCE, KW_EASE_IN_OUT_BOUNCE
};

// The curve's value at t, with t clamped to [0, 1] (NaN counts as 0). A kind
// outside the enumeration is eased linearly.
KW_API float kwEase(kwEasing kind, float t);
