// Drawing state and screen set-up.
//
// The graphics module's global state: background colour and auto-clear, the
// fill/outline mode, line smoothing, the rectangle anchoring mode and the
// unit-circle display list that circles and ellipses reuse. The drawing colour
// is OpenGL's current colour; nothing else keeps it. kwSetupScreen gives every
// drawing call its coordinates: window pixels, origin at the top-left corner,
// y downward, z = 0 on the window plane.
//
// Main thread only, with the window's OpenGL context current.
#pragma once

constexpr float KW_FILLED = 1.0f;
constexpr float KW_OUTLINE = 2.0f;
constexpr int KW_RECTMODE_CORNER = 0;
constexpr int KW_RECTMODE_CENTER = 1;

// Stores the background colour (not clamped); with auto-clear off it also
// clears the window at once.
void kwSetBackgroundColor(int r, int g, int b);
void kwSetBackgroundAutoClear(bool autoClear);
bool kwGetBackgroundAutoClear();
// The four floats r, g, b, a the loop clears with.
float* kwGetBackgroundColor();

void kwEnableFill();
void kwDisableFill();

// The drawing colour; components are clamped to 0..255.
void kwSetColor(int r, int g, int b);
void kwSetColor(int r, int g, int b, int a);
void kwSetHexColor(int hexColor);

// Outlines and lines drawn after this are anti-aliased.
void kwEnableSmoothing();
void kwDisableSmoothing();
// The attribute push and pop around one smoothed primitive.
void kwBeginSmoothing();
void kwEndSmoothing();

void kwEnableAlphaBlending();
void kwDisableAlphaBlending();

// KW_RECTMODE_CORNER or KW_RECTMODE_CENTER; other values are ignored.
void kwSetRectMode(int mode);
int kwGetRectMode();

// Rebuilds the unit circle with n vertices (n < 2 is ignored). Circles cost
// the same whatever n: the vertices live in a display list.
void kwSetCircleResolution(int n);

// Pixel projection for the current window; the loop calls it every frame.
void kwSetupScreen();
