// The audio stream over RtAudio 5.
//
// Depends on RtAudio (JACK, PulseAudio or ALSA underneath) and on the exit
// routine's audio-stream step. Does no audio processing of its own: the
// callback forwards RtAudio's blocks to the application, clearing what the
// handler contract says is cleared, and allocates and copies nothing.
// RtAudio numbers devices from 0 and takes separate input and output buffers;
// the listing numbers devices from 1, and the callback hands the output block
// to audioRequested with its input part zeroed, as one shared buffer would be.
#include "sound/kwsoundstream.h"

#include <RtAudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "utils/kwexitsteps.h"
#include "sound/kwsoundstreamstate.h"
#include "utils/kwmath.h"

namespace {

// ----------------------------------------------------------------------------
// Module state
// ----------------------------------------------------------------------------

kwSoundStreamState stream;

// JACK's client name for the stream. It must differ from the server's name:
// closing a client named like its server removes the server's socket.
const char* const streamName = "kitewire";

bool streamOpen() { return stream.streamAudio && stream.streamAudio->isStreamOpen(); }

// Runs RtAudio calls; an error they throw is printed and ends the call.
template <typename Calls>
void guarded(Calls calls) {
  try {
    calls();
  } catch (const RtAudioError& error) {
    error.printMessage();
  }
}

}  // namespace

// ----------------------------------------------------------------------------
// Internal interface
// ----------------------------------------------------------------------------

kwSoundStreamState::~kwSoundStreamState() { delete streamAudio; }

kwSoundStreamState& kwSoundStream() { return stream; }

int kwSoundStreamCallback(void* output, void* input, unsigned int frames, double,
                          unsigned int status, void*) {
  if (status & (RTAUDIO_INPUT_OVERFLOW | RTAUDIO_OUTPUT_UNDERFLOW)) {
    stream.missedBlocks.fetch_add(1, std::memory_order_relaxed);
  }
  const int bufferSize = static_cast<int>(frames);
  float* out = static_cast<float*>(output);
  if (stream.streamInputChannels > 0) {
    float* in = static_cast<float*>(input);
    stream.streamApp->audioReceived(in, bufferSize, stream.streamInputChannels);
    std::memset(in, 0, sizeof(float) * frames * static_cast<unsigned>(stream.streamInputChannels));
    if (stream.streamOutputChannels > 0) {
      const int shared = std::min(stream.streamInputChannels, stream.streamOutputChannels);
      std::memset(out, 0, sizeof(float) * frames * static_cast<unsigned>(shared));
    }
  }
  if (stream.streamOutputChannels > 0) {
    stream.streamApp->audioRequested(out, bufferSize, stream.streamOutputChannels);
  }
  return 0;
}

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

void kwSoundStreamSetup(int nOutputChannels, int nInputChannels, kwAudioHandler& app) {
  kwSoundStreamSetup(nOutputChannels, nInputChannels, app, 44100, 256, 4);
}

void kwSoundStreamSetup(int nOutputChannels, int nInputChannels, kwAudioHandler& app, int sampleRate,
                        int bufferSize, int nBuffers) {
  if (nOutputChannels < 0 || nInputChannels < 0 || sampleRate <= 0 || nBuffers < 0) {
    std::printf(
        "kwSoundStreamSetup: invalid stream parameters (%d out, %d in, %d Hz, %d buffers)\n",
        nOutputChannels, nInputChannels, sampleRate, nBuffers);
    return;
  }
  // The callback thread of an open stream reads the state written below.
  if (stream.streamAudio) kwSoundStreamClose();

  stream.streamInputChannels = nInputChannels;
  stream.streamOutputChannels = nOutputChannels;
  stream.streamApp = &app;
  stream.sampleRate = sampleRate;
  stream.bufferSize = kwNextPow2(bufferSize);
  stream.numberOfBuffers = nBuffers;
  stream.missedBlocks = 0;
  kwSetExitStep(kwExitStep::audioStream, kwSoundStreamClose);

  guarded([&] {
    stream.streamAudio = new RtAudio(RtAudio::UNSPECIFIED);
    // Each default-device lookup probes every device, which for JACK means
    // opening and closing a client per device: look up only what is used.
    RtAudio::StreamParameters outputParameters;
    if (nOutputChannels > 0) {
      outputParameters.deviceId = stream.streamAudio->getDefaultOutputDevice();
    }
    outputParameters.nChannels = static_cast<unsigned>(nOutputChannels);
    RtAudio::StreamParameters inputParameters;
    if (nInputChannels > 0) {
      inputParameters.deviceId = stream.streamAudio->getDefaultInputDevice();
    }
    inputParameters.nChannels = static_cast<unsigned>(nInputChannels);
    RtAudio::StreamOptions options;
    options.numberOfBuffers = static_cast<unsigned>(nBuffers);
    options.streamName = streamName;
    unsigned int frames = static_cast<unsigned>(stream.bufferSize);
    stream.streamAudio->openStream(nOutputChannels > 0 ? &outputParameters : nullptr,
                                   nInputChannels > 0 ? &inputParameters : nullptr, RTAUDIO_FLOAT32,
                                   static_cast<unsigned>(sampleRate), &frames,
                                   kwSoundStreamCallback, nullptr, &options);
  });
  if (!stream.streamAudio) return;
  guarded([] { stream.streamAudio->startStream(); });
}

void kwSoundStreamStart() {
  if (streamOpen()) guarded([] { stream.streamAudio->startStream(); });
}

void kwSoundStreamStop() {
  if (streamOpen()) guarded([] { stream.streamAudio->stopStream(); });
}

void kwSoundStreamClose() {
  if (!stream.streamAudio) return;
  if (stream.streamAudio->isStreamOpen()) {
    guarded([] {
      if (stream.streamAudio->isStreamRunning()) stream.streamAudio->stopStream();
      stream.streamAudio->closeStream();
    });
  }
  // Whatever failed above, the destructor closes the stream: no block
  // reaches the application after this.
  delete stream.streamAudio;
  stream.streamAudio = nullptr;
}

void kwSoundStreamListDevices() {
  std::unique_ptr<RtAudio> audio;
  try {
    audio = std::make_unique<RtAudio>(RtAudio::UNSPECIFIED);
  } catch (const RtAudioError& error) {
    error.printMessage();
    return;
  }
  const unsigned int count = audio->getDeviceCount();
  for (unsigned int i = 0; i < count; i++) {
    RtAudio::DeviceInfo info;
    try {
      info = audio->getDeviceInfo(i);
    } catch (const RtAudioError& error) {
      error.printMessage();
      break;
    }
    std::cout << "device = " << i + 1 << " (" << info.name << ")\n";
    if (info.isDefaultOutput || info.isDefaultInput) std::cout << "----* default ----* \n";
    std::cout << "maximum output channels = " << info.outputChannels << "\n";
    std::cout << "maximum input channels = " << info.inputChannels << "\n";
    std::cout << "-----------------------------------------\n";
  }
  std::cout.flush();
}
