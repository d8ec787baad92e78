// Internal: the sound engine's handles behind a kwSoundPlayer's fields. Not
// installed; the player and its tests use them.
#pragma once

#include "platform/audio/kwaudioengine.h"
#include "sound/kwsoundplayer.h"

inline kwAudioSound kwEngineSound(const kwSoundHandle& sound) {
  return {static_cast<kwAudioSoundData*>(sound.data), sound.id};
}

inline kwAudioChannel kwEngineChannel(const kwSoundChannelHandle& channel) {
  return {channel.index, channel.generation, channel.system};
}
