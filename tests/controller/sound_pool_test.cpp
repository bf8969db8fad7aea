// The sound pool: ten sources, each effect on the first idle one, dropped when
// all are busy; the sound switch mutes the pool without stopping it.
#include <gtest/gtest.h>

#include <vector>

#include "booted_game.h"

namespace tarvix {
namespace {

struct SoundPoolTest : ::testing::Test {
  test::BootedGame g;
  Tarvix& game = *g.game;

  void SetUp() override { ASSERT_EQ(game.sounds.sources.size(), 10u); }

  // The pool index of each sound started since `from` in the engine's history.
  std::vector<int> SourcesSince(std::size_t from) {
    std::vector<int> sources;
    const auto& history = g.Engine().SoundHistory();
    for (std::size_t i = from; i < history.size(); ++i) {
      int index = -1;
      for (std::size_t k = 0; k < game.sounds.sources.size(); ++k) {
        if (game.sounds.sources[k].GetHandle() == history[i].source.GetHandle()) index = static_cast<int>(k);
      }
      sources.push_back(index);
    }
    return sources;
  }
  int PlayingCount() {
    int n = 0;
    for (const auto& source : game.sounds.sources) n += source.Get() && source.Get()->IsPlaying();
    return n;
  }
};

TEST_F(SoundPoolTest, TenEffectsAtOnceTakeTenSourcesAndTheEleventhIsDropped) {
  const std::size_t before = g.Engine().SoundHistory().size();
  ASSERT_EQ(PlayingCount(), 0) << "set-up: the home screen plays nothing";
  for (int i = 0; i < 11; ++i) game.PlayEffect(game.gameOverSFX);

  EXPECT_EQ(SourcesSince(before), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(PlayingCount(), 10);
  EXPECT_TRUE(g.backend.audio.stops.empty()) << "no source is interrupted";

  // Still all busy a frame later: dropped again.
  g.Frames(1);
  game.PlayEffect(game.pickingSFX);
  EXPECT_EQ(g.Engine().SoundHistory().size(), before + 10);
  EXPECT_TRUE(g.backend.audio.stops.empty());
}

TEST_F(SoundPoolTest, AnEffectTakesTheFirstSourceThatIsNoLongerPlaying) {
  const std::size_t before = g.Engine().SoundHistory().size();
  game.PlayEffect(game.pickingSFX);   // 0.12 s on source 0
  game.PlayEffect(game.gameOverSFX);  // 1.2 s on source 1
  g.Frames(12);                       // 0.2 s: the pick sound is over
  game.PlayEffect(game.placingSFX);
  game.PlayEffect(game.placingSFX);
  EXPECT_EQ(SourcesSince(before), (std::vector<int>{0, 1, 0, 2}));
}

TEST_F(SoundPoolTest, TheSoundButtonMutesAndUnmutesEverySourceWithoutStoppingIt) {
  game.PlayEffect(game.gameOverSFX);
  game.PlayEffect(game.gameOverSFX);
  test::BootedGame::Click(game.bindings.soundButton);
  for (const auto& source : game.sounds.sources) EXPECT_TRUE(source.Get()->Mute());
  EXPECT_EQ(PlayingCount(), 2) << "muting stops nothing";
  EXPECT_TRUE(g.backend.audio.stops.empty());
  EXPECT_EQ(g.backend.audio.mutes, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}}));
  EXPECT_FALSE(game.volumeStatus);
  ASSERT_NE(game.bindings.volumeIcon.Get(), nullptr);
  EXPECT_EQ(game.bindings.volumeIcon.Get()->sprite, game.soundOff);

  // A muted pool still takes sources, by the same rule, and starts them muted.
  const std::size_t before = g.Engine().SoundHistory().size();
  for (int i = 0; i < 9; ++i) game.PlayEffect(game.pickingSFX);
  EXPECT_EQ(SourcesSince(before), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  const auto& voices = g.backend.audio.voices;
  ASSERT_EQ(voices.size(), 10u);
  for (std::size_t i = 0; i < voices.size(); ++i) EXPECT_EQ(voices[i].muted, i >= 2) << "voice " << i;

  test::BootedGame::Click(game.bindings.soundButton);
  for (const auto& source : game.sounds.sources) EXPECT_FALSE(source.Get()->Mute());
  EXPECT_EQ(PlayingCount(), 10);
  EXPECT_TRUE(g.backend.audio.stops.empty());
  EXPECT_TRUE(game.volumeStatus);
  EXPECT_EQ(game.bindings.volumeIcon.Get()->sprite, game.soundOn);
}

}  // namespace
}  // namespace tarvix
