// A small animated application for the headless-run tests: a circle moves
// right with the elapsed time, its height follows the mouse, and 'c' switches
// its colour. Arguments: "blue" starts it blue; "exit-at N S" leaves with
// status S from update() of frame N; "crash-at N" aborts there.
#include "kitewire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

class moverApp : public kwSimpleApp {
public:
  moverApp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "blue") == 0) blue = true;
      if (std::strcmp(argv[i], "exit-at") == 0 && i + 2 < argc) {
        exitFrame = std::atoi(argv[i + 1]);
        exitStatus = std::atoi(argv[i + 2]);
      }
      if (std::strcmp(argv[i], "crash-at") == 0 && i + 1 < argc) crashFrame = std::atoi(argv[i + 1]);
    }
  }

  void setup() override { mouseY = 75; }

  void update() override {
    const int frame = kwGetFrameNum() + 1;
    if (frame == exitFrame) std::exit(exitStatus);
    if (frame == crashFrame) std::abort();
  }

  void draw() override {
    kwSetColor(blue ? 0 : 255, green ? 200 : 0, blue ? 255 : 0);
    kwDrawCircle(20 + 100 * kwGetElapsedTimef(), static_cast<float>(mouseY), 12);
  }

  void keyPressed(int key) override {
    if (key == 'c') green = !green;
  }

  void exit() override {
    std::printf("mover: frame %d elapsed %.4f mouse %d %d %s\n", kwGetFrameNum(), kwGetElapsedTimef(),
                mouseX, mouseY, green ? "green" : "first colour");
  }

private:
  bool blue = false;
  bool green = false;
  int exitFrame = -1;
  int exitStatus = 0;
  int crashFrame = -1;
};

int main(int argc, char** argv) {
  kwSetupOpenGL(200, 150, KW_WINDOW);
  kwRunApp(new moverApp(argc, argv));
  return 0;
}
