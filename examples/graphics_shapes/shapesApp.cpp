/*
 * Draws one static sheet of the framework's 2D drawing: five primitives filled and outlined, the
 * five GLU winding rules applied to one overlapping shape, contours with a hole, Catmull-Rom and
 * Bezier vertices, open and closed outlines, smoothing off and on, and bitmap text. Each helper
 * turns fill back on before its labels. The winding rule is set back to ODD after its row because
 * the shapes drawn after it depend on that rule.
 */
#include "shapesApp.h"

#include <cmath>

namespace {

const int kInk = 0x202020;

void label(const char* text, float x, float y) {
  kwSetHexColor(kInk);
  kwDrawBitmapString(text, x, y);
}

// Three overlapping squares, the middle one wound the other way: the regions
// have winding numbers from -1 to 2, which each rule fills differently.
void overlappingSquares(float x, float y) {
  // Square 0 spans x 0–90 and square 2 spans x 80–170, so the strip from 80 to 90 winds 2. Where
  // square 1 (x 40–130, y 30–120) also covers that strip it drops to 1, where it overlaps only
  // square 0 it winds 0, and square 1 alone winds −1.
  const float offsets[3][2] = {{0, 0}, {40, 30}, {80, 0}};
  kwBeginShape();
  for (int i = 0; i < 3; i++) {
    const float left = x + offsets[i][0], top = y + offsets[i][1];
    const float corners[4][2] = {
        {left, top}, {left + 90, top}, {left + 90, top + 90}, {left, top + 90}};
    for (int k = 0; k < 4; k++) {
      const int corner = (i == 1) ? 3 - k : k;
      kwVertex(corners[corner][0], corners[corner][1]);
    }
    // Ends this square's contour so that all three squares are tessellated together as one shape
    // under the current rule.
    kwNextContour(true);
  }
  kwEndShape(true);
}

void star(float cx, float cy, int tips, float outer, float inner) {
  for (int i = 0; i < tips * 2; i++) {
    // Vertices alternate between the outer and inner radius every π/tips, starting straight above
    // the centre, so 9 tips give 18 points 20° apart.
    const float angle = static_cast<float>(M_PI * i / tips - M_PI / 2);
    const float r = (i % 2 == 0) ? outer : inner;
    kwVertex(cx + r * std::cos(angle), cy + r * std::sin(angle));
  }
}

void drawPrimitives() {
  const char* names[] = {"kwDrawTriangle", "kwDrawCircle", "kwDrawEllipse", "kwDrawRect",
                         "kwDrawLine"};
  for (int column = 0; column < 5; column++) {
    const float x = 20 + column * 200;
    for (int outlined = 0; outlined < 2; outlined++) {
      // Each column is 200 pixels wide: the filled shape is centred at x+45 and the outlined one
      // 90 pixels further right.
      const float cx = x + 45 + outlined * 90;
      const float cy = 95;
      if (outlined)
        kwDisableFill();
      else
        kwEnableFill();
      kwSetHexColor(outlined ? 0x1050A0 : 0xD04020);
      switch (column) {
        case 0:
          kwDrawTriangle(cx - 35, cy + 35, cx + 35, cy + 35, cx, cy - 35);
          break;
        case 1:
          kwDrawCircle(cx, cy, 35);
          break;
        case 2:
          kwDrawEllipse(cx, cy, 40, 22);
          break;
        case 3:
          // Both rectangles cover a 70 by 60 box; corner mode is given its top-left (cx−35, cy−30)
          // and centre mode the centre itself.
          kwSetRectMode(outlined ? KW_RECTMODE_CENTER : KW_RECTMODE_CORNER);
          kwDrawRect(outlined ? cx : cx - 35, outlined ? cy : cy - 30, 70, 60);
          break;
        case 4:
          for (int i = 0; i < 6; i++)
            kwDrawLine(cx - 35, cy - 35 + i * 14, cx + 35, cy + 35 - i * 4);
          break;
      }
    }
    // The outlined pass leaves fill off, so it is turned back on before the label is drawn.
    kwEnableFill();
    label(names[column], x + 10, 152);
  }
  label("left filled, right outlined (rectangles: corner / centre mode)", 20, 172);
}

void drawWindingRules() {
  const struct {
    int rule;
    const char* name;
  } rules[] = {
      {GLU_TESS_WINDING_ODD, "ODD"},
      {GLU_TESS_WINDING_NONZERO, "NONZERO"},
      {GLU_TESS_WINDING_POSITIVE, "POSITIVE"},
      {GLU_TESS_WINDING_NEGATIVE, "NEGATIVE"},
      {GLU_TESS_WINDING_ABS_GEQ_TWO, "ABS_GEQ_TWO"},
  };
  for (int column = 0; column < 5; column++) {
    const float x = 20 + column * 200;
    // The rule chosen here decides which winding numbers are filled; the same shape is then
    // outlined in dark green on top so every contour stays visible.
    kwSetPolyMode(rules[column].rule);
    kwEnableFill();
    kwSetHexColor(0x40A060);
    overlappingSquares(x, 200);
    kwDisableFill();
    kwSetHexColor(0x103010);
    overlappingSquares(x, 200);
    kwEnableFill();
    label(rules[column].name, x, 345);
  }
  // Setting ODD again lets the star-with-hole below leave its inner contour unfilled.
  kwSetPolyMode(GLU_TESS_WINDING_ODD);
  label("winding rules, middle square reversed: filled, then outlined (ODD: each contour)", 20,
        365);
}

void drawCurvesAndContours() {
  // A star with a hole: two contours under the odd rule.
  kwSetHexColor(0xC08020);
  kwBeginShape();
  star(80, 470, 9, 60, 30);
  kwNextContour(true);
  // The hole is a 24-sided circle of radius 18, inside the star's inner radius of 30, so the odd
  // rule leaves it empty.
  for (int i = 0; i < 24; i++) {
    const float angle = static_cast<float>(2 * M_PI * i / 24);
    kwVertex(80 + 18 * std::cos(angle), 470 + 18 * std::sin(angle));
  }
  kwEndShape(true);
  label("contour + hole", 25, 550);

  // A closed Catmull-Rom blob: the first three points are repeated at the end.
  const float blob[][2] = {{230, 420}, {300, 440}, {320, 500}, {260, 530}, {210, 490}};
  kwSetHexColor(0x8040C0);
  kwBeginShape();
  // The vertices run 0 to 4 and then 0, 1, 2 through i % 5. Each Catmull-Rom span lies between the
  // middle two of four points, so the repeats carry the curve back through point 0.
  for (int i = 0; i < 8; i++) kwCurveVertex(blob[i % 5][0], blob[i % 5][1]);
  kwEndShape(true);
  label("kwCurveVertex", 215, 550);

  // Bezier vertices: a drop.
  kwSetHexColor(0x2080C0);
  kwBeginShape();
  kwVertex(440, 420);
  // Each call adds two control points and an end point after the last vertex: the first half ends
  // at the bottom (440, 530) and the second returns to the top (440, 420).
  kwBezierVertex(500, 480, 480, 530, 440, 530);
  kwBezierVertex(400, 530, 380, 480, 440, 420);
  kwEndShape(true);
  label("kwBezierVertex", 385, 550);

  // Free-standing segments, stroked.
  kwDisableFill();
  kwSetHexColor(0xA02060);
  kwDrawCurve(540, 530, 560, 500, 640, 440, 700, 520);
  kwDrawBezier(560, 530, 560, 420, 660, 420, 660, 530);
  kwEnableFill();
  label("kwDrawCurve, kwDrawBezier", 545, 550);

  // Odd-rule outlines: open unless closed.
  kwDisableFill();
  kwSetHexColor(0x303030);
  for (int closed = 0; closed < 2; closed++) {
    kwBeginShape();
    // The closed copy sits 100 pixels to the right of the open one.
    kwVertex(790 + closed * 100, 520);
    kwVertex(830 + closed * 100, 430);
    kwVertex(870 + closed * 100, 520);
    kwEndShape(closed == 1);
  }
  kwEnableFill();
  label("kwEndShape(false / true)", 790, 550);
}

void drawSmoothingAndText() {
  kwDisableFill();
  kwSetHexColor(0x202060);
  // The left copy is drawn without smoothing and the right copy, 160 pixels over, with it, so
  // their edges can be compared.
  for (int smooth = 0; smooth < 2; smooth++) {
    if (smooth)
      kwEnableSmoothing();
    else
      kwDisableSmoothing();
    const float cx = 80 + smooth * 160;
    kwDrawCircle(cx, 650, 50);
    for (int i = 0; i < 8; i++) {
      // Eight spokes over π cover only the lower half of the circle, from 0° to 157.5°, since sin
      // is positive there.
      const float angle = static_cast<float>(M_PI * i / 8);
      kwDrawLine(cx, 650, cx + 50 * std::cos(angle), 650 + 50 * std::sin(angle));
    }
  }
  // Turning smoothing off again keeps the state left by the loop from carrying into the next
  // frame's shapes.
  kwDisableSmoothing();
  kwEnableFill();
  label("smoothing off / on", 60, 725);

  kwSetHexColor(0x602020);
  kwDrawBitmapString(
      "kwDrawBitmapString: 8 x 13 bitmap font\nline feeds start a new line\n"
      "\tcontrol characters are skipped",
      400, 620);
  label("Kitewire shapes  -  Escape quits", 400, 720);
}

}  // namespace

void shapesApp::setup() { kwSetCircleResolution(40); }

// The sections are drawn top to bottom down the sheet, and each helper leaves fill on for the
// next.
void shapesApp::draw() {
  label("Basic shapes", 20, 30);
  drawPrimitives();
  drawWindingRules();
  drawCurvesAndContours();
  drawSmoothingAndText();
}
