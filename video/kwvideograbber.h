// kwVideoGrabber: a camera as RGB pixels and a texture.
//
//   kwVideoGrabber grabber;              // in the application's class
//   grabber.initGrabber(320, 240);       // setup: closest size the camera has
//   grabber.grabFrame();                 // update: takes a new frame if any
//   if (grabber.isFrameNew()) use(grabber.getPixels());  // 320 x 240 x 3, top row first
//   grabber.draw(20, 20);                // draw
//
// The application always sees the size it asked for: a camera that delivers
// another size is rescaled by nearest neighbour. Pixels are red-green-blue,
// row 0 at the top; the texture shows them upright. listDevices prints the
// cameras, setDeviceId picks one before initGrabber, showSettings opens the
// camera's settings without blocking. With KITEWIRE_FAKE_CAMERA set, a test
// camera showing colour bars is device 0.
//
// Depends on the capture library (capture/) and kwTexture. Main thread only;
// the texture calls need the window's OpenGL context.
#pragma once

#include "capture/capturehub.h"
#include "graphics/kwtexture.h"
#include "utils/kwexport.h"

class KW_API kwVideoGrabber {
 public:
  kwVideoGrabber();
  ~kwVideoGrabber();
  kwVideoGrabber(const kwVideoGrabber&) = delete;
  kwVideoGrabber& operator=(const kwVideoGrabber&) = delete;

  // Prints the capture devices between two lines "---".
  void listDevices();
  // The device initGrabber opens; 0 unless set.
  void setDeviceId(int id);
  void setVerbose(bool verbose);
  // Opens the device at w x h; prints an error and stays closed when it cannot.
  void initGrabber(int w, int h);
  // Takes the device's new frame, if it has one, into the pixels and texture.
  void grabFrame();
  bool isFrameNew();
  // width x height x 3 bytes, or null before initGrabber.
  unsigned char* getPixels();
  // False before initGrabber: no texture is made, drawn or updated.
  void setUseTexture(bool use);
  void draw(float x, float y, float w, float h);
  void draw(float x, float y);
  // The device's settings, on a thread of their own.
  void showSettings();
  void close();

  int width;
  int height;

 private:
  bool chooseDevice;
  int deviceId;
  bool useTexture;
  kwTexture tex;
  bool verbose;
  bool grabberReady;
  unsigned char* pixels;
  bool frameNew;
  int device;
  captureHub capture;
  bool needsResize;
};
