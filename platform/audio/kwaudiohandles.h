// Handles into the sound engine, as kwSoundPlayer keeps them. Applications
// never look inside; they are plain values, copied freely.
#pragma once

#include <cstdint>

struct kwAudioSoundData;

// A loaded sound. Empty when sound is null.
struct kwAudioSound {
  kwAudioSoundData* sound = nullptr;
  std::uint32_t system = 0;  // the system that loaded it
};

// A channel as play handed it out. Empty when index is -1.
struct kwAudioChannel {
  int index = -1;
  std::uint32_t generation = 0;
  std::uint32_t system = 0;
};
