// type_font: one line of text at several sizes, anti-aliased on the left and
// monochrome on the right, each with the bounding box the font measures for
// it drawn around it. The font comes from this example's data/ folder.
#include <string>

#include "kitewire.h"

namespace {

const int kSizes[] = {8, 12, 18, 24, 32};
const int kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

// The outline of a measured box, one pixel inside its edges.
void drawBox(const kwFloatRect& box) {
  kwDisableFill();
  kwDrawRect(box.x + 0.5f, box.y + 0.5f, box.width - 1, box.height - 1);
  kwEnableFill();
}

class typeFontApp : public kwSimpleApp {
public:
  void setup() override {
    for (int i = 0; i < kSizeCount; i++) {
      smooth[i].loadFont("DejaVuSans.ttf", kSizes[i]);
      sharp[i].loadFont("DejaVuSans.ttf", kSizes[i], false, false);
    }
    title.loadFont("DejaVuSans.ttf", 14, true, true);
  }

  void draw() override {
    kwSetColor(40, 40, 40);
    title.drawString("anti-aliased", 40, 40);
    title.drawString("monochrome", 530, 40);
    float y = 100;
    for (int i = 0; i < kSizeCount; i++) {
      const std::string text = kwToString(kSizes[i]) + " pt: Quick jumps!";
      drawSample(smooth[i], text, 40, y);
      drawSample(sharp[i], text, 530, y);
      y += smooth[i].getLineHeight() + 30;
    }
    const std::string lines = "Two lines, measured\nas one box (gjpqy).";
    drawSample(smooth[2], lines, 40, y + 20);
    drawSample(sharp[2], lines, 530, y + 20);
  }

private:
  void drawSample(kwTrueTypeFont& font, const std::string& text, float x, float y) {
    kwSetColor(230, 60, 40);
    drawBox(font.getStringBoundingBox(text, x, y));
    kwSetColor(20, 30, 90);
    font.drawString(text, x, y);
  }

  kwTrueTypeFont smooth[kSizeCount];
  kwTrueTypeFont sharp[kSizeCount];
  kwTrueTypeFont title;
};

}  // namespace

int main() {
  kwSetupOpenGL(1024, 768, KW_WINDOW);
  kwRunApp(new typeFontApp());
  return 0;
}
