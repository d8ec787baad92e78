// video_player: plays data/movie.mp4 (made by make-movie.sh) with its sound.
//
// Space pauses and resumes; the right and left arrows raise and lower the
// rate by a half, through zero into reverse; 'l' cycles the loop states
// (repeat, palindrome, none); clicking or dragging seeks to the mouse's x
// across the window. Position, rate, frame and loop state are shown below
// the picture, and a strip shows where the movie stands.
#pragma once

#include "kitewire.h"

class videoApp : public kwSimpleApp {
 public:
  void setup() override;
  void update() override;
  void draw() override;
  void keyPressed(int key) override;
  void mousePressed(int x, int y, int button) override;
  void mouseDragged(int x, int y, int button) override;

 private:
  void seekTo(int x);

  kwVideoPlayer movie;
  bool paused = false;
  int loopState = KW_LOOP_REPEAT;
  int framesShown = 0;
};
