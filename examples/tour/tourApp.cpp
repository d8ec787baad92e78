/*
 * Lays out six demo panels, three across and two down, under a title. setup() loads an image,
 * three font sizes, a looping chord, a muted movie and a camera, then waits briefly for the
 * camera. update() advances the movie and the camera, and draw() renders the title before calling
 * each panel's drawer with its top-left corner. Each drawer first paints its background and
 * caption through drawPanel, then places its content at offsets within the 400 x 360 panel.
 * cameraSeen, set in setup() or update(), decides whether drawCamera shows the camera or a hint.
 */
#include "tourApp.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Six panels, three across and two down, under a title bar.
const float kPanelWidth = 400;
// Panels start at x 0, 400 and 800 and at y 80 and 440; the lower row ends at 440 + 360 = 800, the
// window's height.
const float kPanelHeight = 360;
const float kTop = 80;

// A panel's background and caption.
void drawPanel(float x, float y, const std::string& caption) {
  kwSetColor(38, 42, 54);
  // The 10-pixel inset on every side leaves a 20-pixel gap between neighbouring panels.
  kwDrawRect(x + 10, y + 10, kPanelWidth - 20, kPanelHeight - 20);
  kwSetColor(200, 205, 220);
  kwDrawBitmapString(caption, x + 24, y + 34);
}

}  // namespace

void tourApp::setup() {
  kwSetBackgroundColor(24, 26, 34);
  kwSetCircleResolution(48);
  picture.load("picture.png");
  title.loadFont("DejaVuSans.ttf", 40);
  large.loadFont("DejaVuSans.ttf", 32);
  small.loadFont("DejaVuSans.ttf", 14);
  chord.loadSound("chord.wav", true);
  chord.setLoop(true);
  chord.setVolume(0.5f);
  chord.play();
  movie.loadMovie("movie.mp4");
  movie.setVolume(0);  // the chord is the sound of the tour
  movie.play();
  camera.initGrabber(320, 240);
  // Wait up to 2 s for an open camera's first frame, so that the first
  // frames drawn show it.
  const bool open = camera.getPixels() != nullptr;
  // 200 tries of 10 ms each cap the wait at 2 s; the loop stops at the first new frame.
  for (int i = 0; open && i < 200 && !cameraSeen; i++) {
    camera.grabFrame();
    cameraSeen = camera.isFrameNew();
    if (!cameraSeen) kwSleepMillis(10);
  }
}

void tourApp::update() {
  movie.update();
  camera.grabFrame();
  // Once set, cameraSeen never goes back to false.
  if (camera.isFrameNew()) cameraSeen = true;
}

void tourApp::draw() {
  kwSetColor(240, 240, 245);
  title.drawString("Kitewire", 24, 58);
  kwSetColor(150, 160, 185);
  kwDrawBitmapString("a tour: every panel is a few lines of examples/tour/tourApp.cpp", 250, 40);
  kwDrawBitmapString("space pauses the sound and the movie, Escape quits", 250, 60);
  drawShapes(0, kTop);
  drawImage(kPanelWidth, kTop);
  drawFont(2 * kPanelWidth, kTop);
  drawSound(0, kTop + kPanelHeight);
  drawMovie(kPanelWidth, kTop + kPanelHeight);
  drawCamera(2 * kPanelWidth, kTop + kPanelHeight);
}

void tourApp::drawShapes(float x, float y) {
  drawPanel(x, y, "shapes, transforms and bitmap text");
  const float t = kwGetElapsedTimef();
  kwSetColor(kwColor::fromHsb(20, 0.8f, 1.0f));
  // The radius swings between 45 and 65, twice per 2π seconds.
  kwDrawCircle(x + 110, y + 150, 55 + 10 * std::sin(t * 2));
  kwPushMatrix();
  kwTranslate(x + 280, y + 150);
  kwRotate(t * 45);
  kwSetColor(kwColor::fromHsb(140, 0.7f, 0.9f));
  kwDrawRect(-50, -50, 100, 100);
  kwPopMatrix();
  // A star shaded from point to point.
  kwBeginShape();
  // Ten vertices 36 degrees apart alternate between radius 70 (even i) and 30 (odd i), giving five
  // points. The -90 puts the first point straight up, and -t*30 spins the star.
  for (int i = 0; i < 10; i++) {
    const float angle = kwDegToRad(i * 36.0f - 90.0f - t * 30);
    const float radius = i % 2 == 0 ? 70.0f : 30.0f;
    kwSetColor(kwColor::fromHsb(i * 36.0f, 0.8f, 1.0f));
    kwVertex(x + 200 + radius * std::cos(angle), y + 270 + radius * std::sin(angle));
  }
  // Passing true closes the outline back to the first point.
  kwEndShape(true);
}

void tourApp::drawImage(float x, float y) {
  drawPanel(x, y, "an image: kwImage");
  // A width of zero or less means the picture did not load.
  if (picture.width <= 0) return;
  // Fitted into the panel, its shape kept.
  const float scale = std::min(340.0f / picture.width, 270.0f / picture.height);
  const float w = picture.width * scale, h = picture.height * scale;
  kwSetColor(255, 255, 255);
  // The image is centred across the panel, and centred vertically in a 280-pixel band that starts
  // 60 pixels below the panel's top.
  picture.draw(x + (kPanelWidth - w) / 2, y + 60 + (280 - h) / 2, w, h);
}

void tourApp::drawFont(float x, float y) {
  drawPanel(x, y, "a TrueType font: kwTrueTypeFont");
  kwSetColor(255, 210, 120);
  large.drawString("Quick jumps!", x + 30, y + 130);
  kwSetColor(200, 220, 255);
  small.drawString("DejaVu Sans at 32 and 14 pixels,", x + 30, y + 180);
  small.drawString("anti-aliased, and a measured box:", x + 30, y + 202);
  // The box is measured at the same origin the string is drawn at later, so the outline fits
  // around the text. Drawing the text afterwards keeps it on top of the box.
  const kwFloatRect box = large.getStringBoundingBox("gjpqy", x + 30, y + 280);
  kwSetColor(230, 80, 60);
  kwDisableFill();
  kwDrawRect(box.x, box.y, box.width, box.height);
  kwEnableFill();
  kwSetColor(255, 255, 255);
  large.drawString("gjpqy", x + 30, y + 280);
}

void tourApp::drawSound(float x, float y) {
  drawPanel(x, y, "a sound and its spectrum: kwSoundPlayer");
  const int bands = 64;
  // 256 bands are requested but only the first 64 are drawn. Each is clamped to 1, so the tallest
  // bar is 230 pixels.
  const float* spectrum = kwSoundGetSpectrum(256);
  const float floor = y + 300;
  // 340 / 64 = 5.3125 pixels per bar, drawn one pixel narrower to leave a gap.
  const float barWidth = 340.0f / bands;
  kwSetColor(255, 170, 60);
  for (int i = 0; i < bands; i++) {
    const float height = std::min(1.0f, spectrum[i]) * 230;
    kwDrawRect(x + 30 + i * barWidth, floor - height, barWidth - 1, height);
  }
  kwSetColor(90, 100, 130);
  kwDrawLine(x + 30, floor + 18, x + 370, floor + 18);
  kwSetColor(120, 220, 255);
  // The position, a fraction from 0 to 1, maps across the 340-pixel line. The 6-pixel marker is
  // centred on that point by the -3.
  kwDrawRect(x + 30 + chord.getPosition() * 340 - 3, floor + 12, 6, 12);
}

void tourApp::drawMovie(float x, float y) {
  drawPanel(x, y, "a movie: kwVideoPlayer");
  // Without a loaded movie only the panel is drawn, which also keeps the zero width out of the
  // division below.
  if (!movie.loaded) return;
  const float scale = std::min(340.0f / movie.width, 270.0f / movie.height);
  const float w = movie.width * scale, h = movie.height * scale;
  kwSetColor(255, 255, 255);
  movie.draw(x + (kPanelWidth - w) / 2, y + 60 + (280 - h) / 2, w, h);
}

void tourApp::drawCamera(float x, float y) {
  drawPanel(x, y, "a camera: kwVideoGrabber");
  kwSetColor(255, 255, 255);
  if (cameraSeen) {
    // 320 x 240 matches the size passed to initGrabber.
    camera.draw(x + 40, y + 70, 320, 240);
  } else {
    kwDrawBitmapString("no camera: KITEWIRE_FAKE_CAMERA=1", x + 24, y + 180);
    kwDrawBitmapString("shows the test camera", x + 24, y + 200);
  }
}

void tourApp::keyPressed(int key) {
  if (key == ' ') {
    // Each player is toggled from its own paused flag.
    chord.setPaused(!chord.paused);
    movie.setPaused(!movie.paused);
  }
}
