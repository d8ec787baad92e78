// kwAudioHandler: the audio side of an application, as the audio stream sees it.
//
// kwSimpleApp implements it, so an application overrides audioReceived and
// audioRequested on its own class; the audio stream calls them through this
// interface without knowing about the window or the frame loop.
#pragma once

#include "utils/kwexport.h"

class KW_API kwAudioHandler {
public:
  virtual ~kwAudioHandler();

  // Audio blocks: bufferSize frames of nChannels interleaved 32-bit floats.
  virtual void audioReceived(float* input, int bufferSize, int nChannels) {
    (void)input, (void)bufferSize, (void)nChannels;
  }
  virtual void audioRequested(float* output, int bufferSize, int nChannels) {
    (void)output, (void)bufferSize, (void)nChannels;
  }
};
