// A colour value: red, green, blue and alpha of 0..255, made from numbers,
// hex codes or hue, saturation and brightness, and blended with another.
//
//   kwSetColor(kwColor::fromHsb(kwGetElapsedTimef() * 30, 0.8f, 1.0f));
//   kwColor sky = kwColor::fromHex(0x3366CC).lerp(kwColor(255), 0.25f);
//
// A plain value with no link to OpenGL: kwSetColor and kwSetBackgroundColor
// take it where the drawing uses it. Hue is in degrees (0 red, 120 green,
// 240 blue); saturation and brightness run from 0 to 1. The components are
// bytes, so a hue read back from a colour is as close as 8 bits allow.
#pragma once

#include "utils/kwexport.h"

class KW_API kwColor {
public:
  // Opaque black.
  kwColor();
  // Each component clamped to 0..255.
  kwColor(int r, int g, int b, int a = 255);
  // A grey of that level.
  explicit kwColor(int grey, int a = 255);

  // 0xRRGGBB, as kwSetHexColor takes it; higher bits are ignored.
  static kwColor fromHex(int hex, int a = 255);
  // The hue wraps (-30 is 330, 720 is 0); saturation and brightness are
  // clamped to 0..1. A value that is not a number counts as 0.
  static kwColor fromHsb(float hueDegrees, float saturation, float brightness, int a = 255);

  // 0 <= hue < 360; 0 for greys, which have none.
  float getHue() const;
  // 0..1; 0 for greys and black.
  float getSaturation() const;
  // 0..1: the largest of red, green and blue over 255.
  float getBrightness() const;
  // 0xRRGGBB (alpha left out).
  int getHex() const;
  // Each component from this colour (t = 0) to the other (t = 1), alpha too;
  // t is clamped to 0..1.
  kwColor lerp(const kwColor& to, float t) const;

  bool operator==(const kwColor& other) const;
  bool operator!=(const kwColor& other) const;

  unsigned char r;
  unsigned char g;
  unsigned char b;
  unsigned char a;
};

// The drawing colour, alpha included (which shows with alpha blending on).
KW_API void kwSetColor(const kwColor& c);
// The background colour, as kwSetBackgroundColor(r, g, b) with the colour's alpha.
KW_API void kwSetBackgroundColor(const kwColor& c);
