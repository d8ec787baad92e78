#include "clockApp.h"

#include <cmath>
#include <cstdlib>

namespace {

const kwEasing kEasings[] = {KW_EASE_OUT_ELASTIC, KW_EASE_OUT_BOUNCE, KW_EASE_OUT_BACK,
                             KW_EASE_IN_OUT_CUBIC, KW_EASE_LINEAR};
const char* const kEasingNames[] = {"elastic", "bounce", "back", "cubic", "linear"};

// Seconds since midnight: the time of day, or the run's own clock when the
// frames are stepped, so that a headless run always draws the same clock.
double secondsOfDay() {
  if (std::getenv("KITEWIRE_FIXED_STEP") != nullptr) return 10 * 3600 + 8 * 60 + kwGetElapsedTimef();
  const double fraction = (kwGetElapsedTimeMillis() % 1000) / 1000.0;
  return kwGetHours() * 3600 + kwGetMinutes() * 60 + kwGetSeconds() + fraction;
}

// A hand from the centre, pointing at 12 o'clock before the rotation.
void hand(float degrees, float length, float width, const kwColor& colour) {
  kwPushMatrix();
  kwRotate(degrees);
  kwPushStyle();
  kwSetLineWidth(width);
  kwSetColor(colour);
  kwDrawLine(kwVec2f(0, length * 0.15f), kwVec2f(0, -length));
  kwPopStyle();
  kwPopMatrix();
}

}  // namespace

void clockApp::setup() {
  kwSetBackgroundColor(kwColor::fromHex(0x14161c));
  kwSetCircleResolution(90);
  kwEnableSmoothing();
}

void clockApp::draw() {
  const float size = std::min(kwGetWidth(), kwGetHeight());
  const float radius = size * 0.42f;
  const double now = secondsOfDay();
  const double second = std::floor(std::fmod(now, 60.0));
  const float tick = static_cast<float>(now - std::floor(now));

  kwPushMatrix();
  kwTranslate(kwGetWidth() / 2.0f, kwGetHeight() / 2.0f);

  // The dial: a ring of sixty marks whose hue walks once around the circle.
  kwPushStyle();
  kwSetRectMode(KW_RECTMODE_CENTER);
  for (int mark = 0; mark < 60; mark++) {
    const bool hour = mark % 5 == 0;
    kwPushMatrix();
    kwRotate(mark * 6.0f);
    kwSetColor(kwColor::fromHsb(mark * 6.0f, hour ? 0.7f : 0.35f, hour ? 1.0f : 0.6f));
    kwDrawRect(0, -radius, hour ? 8 : 3, hour ? 34 : 14);
    kwPopMatrix();
  }
  kwPopStyle();

  // The hands. The second hand eases from one second to the next in the
  // first half of each second and rests for the second half.
  const float eased = kwEase(easing_, kwClamp(tick * 2, 0, 1));
  const float secondAngle = static_cast<float>((second + eased) * 6.0);
  const float minuteAngle = static_cast<float>(std::fmod(now / 60.0, 60.0) * 6.0);
  const float hourAngle = static_cast<float>(std::fmod(now / 3600.0, 12.0) * 30.0);
  hand(hourAngle, radius * 0.55f, 12, kwColor(235, 235, 240));
  hand(minuteAngle, radius * 0.85f, 7, kwColor(200, 205, 215));
  hand(secondAngle, radius * 0.9f, 2, kwColor::fromHsb(secondAngle, 0.8f, 1.0f));
  kwSetColor(kwColor::fromHsb(secondAngle, 0.8f, 1.0f));
  kwDrawCircle(kwVec2f(0, 0), 9);
  kwPopMatrix();

  kwSetColor(kwColor(150));
  int index = 0;
  while (kEasings[index] != easing_) index++;
  kwDrawBitmapString(std::string("space: next easing (") + kEasingNames[index] + ")", 20, 30);
}

void clockApp::keyPressed(int key) {
  if (key != ' ') return;
  const int count = sizeof(kEasings) / sizeof(kEasings[0]);
  for (int i = 0; i < count; i++) {
    if (kEasings[i] == easing_) {
      easing_ = kEasings[(i + 1) % count];
      return;
    }
  }
}
