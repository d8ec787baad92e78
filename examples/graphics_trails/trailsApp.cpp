/*
 * Runs a feedback loop between two float canvases that swap roles every frame. draw() copies the
 * canvas holding the last frame into the other one, dimmed and, with the spiral on, turned and
 * zoomed. It then adds sparks drawn at several instants since the previous frame, and shows the
 * result on screen through a tone-mapping shader. setup() must allocate the canvases before it
 * builds that shader, because the shader's sampler depends on the canvas texture's target. A
 * window resize or the c key reallocates both canvases at the window's size.
 */
#include "trailsApp.h"

#include <cmath>
#include <string>

namespace {

const int kSparks = 24;
// Step runs from 1 to kSteps, so t lands at a quarter, a half, three quarters and all of the way
// from lastTime_ to time. Step 0 is left out because the previous frame already drew it as its
// last step.
const int kSteps = 4;

// The canvas texture's sampler follows its target: rectangle textures (in
// texels) where the driver has them, else 2D ones.
std::string toneMapSource(bool rectangles) {
  // Prepending the RECT define selects the sampler2DRect branch. The mapping 1 - e^(-c * exposure)
  // sends 0 to 0 and only approaches 1; with exposure 1.4, a value of 1.0 maps to about 0.75.
  return std::string("#version 120\n") + (rectangles ? "#define RECT\n" : "") +
         "#ifdef RECT\n"
         "uniform sampler2DRect trails;\n"
         "#define SAMPLE(c) texture2DRect(trails, c)\n"
         "#else\n"
         "uniform sampler2D trails;\n"
         "#define SAMPLE(c) texture2D(trails, c)\n"
         "#endif\n"
         "uniform float exposure;\n"
         "void main() {\n"
         "  vec3 c = SAMPLE(gl_TexCoord[0].st).rgb;\n"
         "  gl_FragColor = vec4(vec3(1.0) - exp(-c * exposure), 1.0);\n"
         "}\n";
}

// Passes colour and the first texture coordinate on to the fragment stage, and transforms the
// vertex as the fixed pipeline would.
const char* const kPassThrough =
    "#version 120\n"
    "void main() {\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";

}  // namespace

void trailsApp::setup() {
  kwSetBackgroundColor(kwColor(0, 0, 0));
  kwSetCircleResolution(24);
  allocateCanvases();
  // The target is read from a canvas that has already been allocated, which is why
  // allocateCanvases() runs first.
  const bool rectangles = canvases_[0].getTexture().textureTarget == GL_TEXTURE_RECTANGLE_ARB;
  toneMap_.setupFromSource(kPassThrough, toneMapSource(rectangles));
}

void trailsApp::allocateCanvases() {
  for (kwFbo& canvas : canvases_) canvas.allocate(kwGetWidth(), kwGetHeight(), GL_RGBA16F);
}

void trailsApp::windowResized(int, int) { allocateCanvases(); }

void trailsApp::draw() {
  const float width = kwGetWidth(), height = kwGetHeight();
  const float time = kwGetElapsedTimef();
  // current_ only ever toggles between 0 and 1, so next is always the canvas that last did not
  // hold the newest frame.
  kwFbo& last = canvases_[current_];
  kwFbo& next = canvases_[1 - current_];

  next.begin();
  // The last frame, dimmed: drawn over everything, with no blending.
  glDisable(GL_BLEND);
  // 244/255 scales the copied frame by about 0.957 per frame, so a wake falls to about half its
  // brightness in 16 frames (0.957^16 ≈ 0.49).
  kwSetColor(kwColor(244, 244, 244));
  kwPushMatrix();
  // Translating to the centre first makes the turn and zoom pivot on the window's middle. The draw
  // at minus half the size then puts the canvas back in place.
  kwTranslate(width / 2, height / 2);
  if (spiral_) {
    kwRotate(0.6f);
    kwScale(1.012f, 1.012f);
  }
  last.draw(-width / 2, -height / 2);
  kwPopMatrix();

  // Fresh sparks on Lissajous paths, added to what is there: each drawn at
  // a few instants since the last frame, so a slow frame leaves no gaps.
  glEnable(GL_BLEND);
  // One-to-one blending adds each spark onto the canvas, so in the float canvas crossings can sum
  // past 1.
  glBlendFunc(GL_ONE, GL_ONE);
  for (int step = 1; step <= kSteps; step++) {
    // For example, with lastTime_ 1.00 and time 1.04, the sparks are drawn at 1.01, 1.02, 1.03 and
    // 1.04.
    const float t = kwLerp(lastTime_, time, step / static_cast<float>(kSteps));
    for (int i = 0; i < kSparks; i++) {
      const float phase = i * 2.0f * static_cast<float>(M_PI) / kSparks;
      const float x = width / 2 + std::sin(t * 0.5f + phase * 3) * width * 0.3f;
      const float y = height / 2 + std::sin(t * 0.7f + phase * 2) * height * 0.3f;
      // A brightness of 0.12 keeps each circle faint, because the four steps and any crossings
      // stack additively.
      kwSetColor(kwColor::fromHsb(i * 360.0f / kSparks + t * 20, 0.8f, 0.12f));
      kwDrawCircle(x, y, 6);
    }
  }
  // lastTime_ starts at 0, so the first frame spreads its steps from 0 up to the first clock
  // reading.
  lastTime_ = time;
  glDisable(GL_BLEND);
  next.end();
  // The swap comes after drawing, so on the next call current_ names the canvas just filled.
  current_ = 1 - current_;

  // White leaves the colour of the textured draw unchanged.
  kwSetColor(kwColor(255, 255, 255));
  toneMap_.begin();
  toneMap_.setUniform1f("exposure", 1.4f);
  next.draw(0, 0);
  toneMap_.end();

  kwSetColor(kwColor(200, 200, 205));
  kwDrawBitmapString(std::string("space: spiral ") + (spiral_ ? "on" : "off") + "   c: clear", 20,
                     30);
}

void trailsApp::keyPressed(int key) {
  if (key == ' ') spiral_ = !spiral_;
  if (key == 'c') allocateCanvases();
}
