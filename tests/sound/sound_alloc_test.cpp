// The mixer allocates nothing: every allocation made on the mixing thread
// while 32 voices (samples and streams, resampled, looping, one playing
// backwards) are mixed is counted.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "kitewire.h"
#include "platform/audio/kwaudioengine.h"
#include "soundfixtures.h"
#include "support/kwalloccount.h"

namespace {

TEST(SoundMixer, AllocatesNothingWhileMixing) {
  kwtest::TempFolder folder;
  const std::string files[] = {folder.file("a.wav"), folder.file("b.ogg"), folder.file("c.flac")};
  ASSERT_TRUE(kwtest::writeSound(files[0], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 20000,
                                 kwtest::sine(440, 44100, 0.3f)));
  ASSERT_TRUE(kwtest::writeSound(files[1], SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, 30000,
                                 kwtest::sine(330, 48000, 0.3f)));
  ASSERT_TRUE(kwtest::writeSound(files[2], SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, 9000,
                                 kwtest::sine(220, 22050, 0.3f)));
  kwSoundSystemClose();
  kwAudioSetOutput(kwAudioOutput::offline);
  std::vector<std::unique_ptr<kwSoundPlayer>> players;
  for (int i = 0; i < 32; i++) {
    auto player = std::make_unique<kwSoundPlayer>();
    player->loadSound(files[i % 3], i % 2 == 1);
    player->setLoop(i % 4 != 0);
    player->setSpeed(i == 6 ? -1.0f : 0.7f + i * 0.03f);
    player->play();
    players.push_back(std::move(player));
  }
  std::vector<float> out(2 * 1024);
  const long before = kwtest::threadAllocations();
  for (int block = 0; block < 200; block++) kwAudioRenderOffline(out.data(), 512);
  EXPECT_EQ(kwtest::threadAllocations() - before, 0);
  // The renders went round the loops and past the ends.
  EXPECT_FALSE(players[0]->getIsPlaying());
  EXPECT_TRUE(players[1]->getIsPlaying());
  players.clear();
  kwSoundSystemClose();
}

}  // namespace
