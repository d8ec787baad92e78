// Internal: the audio stream's module state and its per-block callback. Not
// installed; the tests and benchmarks read it to check what was asked of
// RtAudio and to drive the callback directly.
#pragma once

#include <atomic>

class RtAudio;
class kwAudioHandler;

struct kwSoundStreamState {
  ~kwSoundStreamState();

  RtAudio* streamAudio = nullptr;    // owned; created by set-up, destroyed by close
  kwAudioHandler* streamApp = nullptr;  // whose handlers the callback calls
  int streamOutputChannels = 0;      // 0: no output
  int streamInputChannels = 0;       // 0: no input

  // What the latest set-up asked RtAudio for.
  int sampleRate = 0;
  int bufferSize = 0;
  int numberOfBuffers = 0;
  // A set-up with valid parameters that no close has ended, with or without
  // a device: under a fixed step the stream goes on stepped.
  bool setUp = false;

  // Blocks that RtAudio flagged with an input overflow or output underflow.
  std::atomic<long> missedBlocks{0};

  // The callback hands blocks to streamApp only while delivering is true;
  // blocksInHand counts the callbacks under way, so that a close can wait
  // for the last one to leave the application's handlers.
  std::atomic<bool> delivering{false};
  std::atomic<int> blocksInHand{0};
  // Which set-up the open stream belongs to; RtAudio hands it to the callback
  // as its user data, so a stream given up on never reaches a later one's
  // application.
  std::atomic<long> generation{0};
  // When the latest block reached the application, in steady-clock
  // nanoseconds: a stop or close waits for a newer one to know that the
  // server still answers.
  std::atomic<long long> lastBlockNanos{0};
};

kwSoundStreamState& kwSoundStream();

// RtAudio's callback: one block, on RtAudio's thread. status is
// RtAudioStreamStatus; userData the stream's generation (null: the current
// one); the result 0 keeps the stream running.
int kwSoundStreamCallback(void* output, void* input, unsigned int frames, double streamTime,
                          unsigned int status, void* userData);
