// The style stack and line width. A style is read from the graphics module's
// state, the shape module's winding rule and OpenGL's colour and blending, and
// written back through the same calls a sketch would make.
#include "graphics/kwstyle.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/kwgraphics.h"
#include "graphics/kwgraphicsstate.h"
#include "graphics/kwshapes.h"
#include "graphics/kwshapesstate.h"
#include "platform/log/kwlogcore.h"

namespace {

// Cap on pushed styles: once 32 are held, a further kwPushStyle only warns and leaves the stack as
// it is.
constexpr std::size_t kMaxStyles = 32;

// One saved style. Colour and blending are read from OpenGL's own state; the rest comes from the
// graphics state and the shape module's winding rule.
struct Style {
  float color[4];
  float drawMode;
  float lineWidth;
  int rectMode;
  int circleResolution;
  int polyMode;
  bool blending;
  GLint blendSource;
  GLint blendDestination;
  bool smoothing;
};

// Pushed styles, the most recent at the back, which is where kwPopStyle takes from.
std::vector<Style> styles;

}  // namespace

// Empties the stack without restoring anything, so whatever style is in force stays in force.
void kwDropPushedStyles() { styles.clear(); }

void kwPushStyle() {
  if (styles.size() >= kMaxStyles) {
    kwLogOut(KW_LOG_WARNING,
             "kwPushStyle: %zu styles are pushed already, the most there may be; nothing is "
             "pushed\n",
             kMaxStyles);
    return;
  }
  const kwGraphicsState& graphics = kwGraphics();
  Style s{};
  // Read back from OpenGL's current colour, alpha included, rather than from the graphics state.
  glGetFloatv(GL_CURRENT_COLOR, s.color);
  s.drawMode = graphics.drawMode;
  s.lineWidth = graphics.lineWidth;
  s.rectMode = graphics.rectMode;
  s.circleResolution = graphics.circleResolution;
  s.polyMode = kwShapePolyMode();
  s.blending = glIsEnabled(GL_BLEND) == GL_TRUE;
  glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
  glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
  s.smoothing = graphics.smoothing;
  styles.push_back(s);
}

void kwPopStyle() {
  if (styles.empty()) {
    kwLogOut(KW_LOG_WARNING, "kwPopStyle: no style was pushed; nothing is popped\n");
    return;
  }
  // Copied before pop_back, since a reference to the back element would dangle once it is popped.
  const Style s = styles.back();
  styles.pop_back();
  kwGraphicsState& graphics = kwGraphics();
  kwStoreDrawingColor(s.color[0], s.color[1], s.color[2], s.color[3]);
  graphics.drawMode = s.drawMode;
  // Goes through kwSetLineWidth so that glLineWidth is set as well as the stored width.
  kwSetLineWidth(s.lineWidth);
  graphics.rectMode = s.rectMode;
  // kwSetCircleResolution is called only when the saved resolution differs from the current one.
  if (s.circleResolution != graphics.circleResolution) kwSetCircleResolution(s.circleResolution);
  kwSetPolyMode(s.polyMode);
  if (s.blending) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  // Restored even when blending is off, so a later glEnable(GL_BLEND) uses the saved function.
  glBlendFunc(static_cast<GLenum>(s.blendSource), static_cast<GLenum>(s.blendDestination));
  graphics.smoothing = s.smoothing;
}

void kwSetLineWidth(float width) {
  kwGraphicsState& graphics = kwGraphics();
  // NaN and infinities fail isfinite, and 0 or negatives fail the second test: -1 warns and keeps
  // the old width.
  if (!std::isfinite(width) || width <= 0.0f) {
    kwLogOut(KW_LOG_WARNING, "kwSetLineWidth: %g is not a width above 0; the line width stays %g\n",
             static_cast<double>(width), static_cast<double>(graphics.lineWidth));
    return;
  }
  graphics.lineWidth = width;
  glLineWidth(width);
}

float kwGetLineWidth() { return kwGraphics().lineWidth; }
