// The tutorial window's pages, which the state dump does not show.
#include <gtest/gtest.h>

#include <vector>

#include "booted_game.h"

namespace tarvix {
namespace {

// Clicks through the tutorial window on a booted game and compares the visibility of the whole
// page list after each step. Pages reads a page's own active flag, so it gives an answer even
// while the window is closed, whereas WindowOpen asks for the state in the hierarchy, which also
// depends on the parents.
std::vector<bool> Pages(const Tarvix& game) {
  std::vector<bool> shown;
  for (const auto& page : game.tutorialImages) shown.push_back(page.Get() && page.Get()->ActiveSelf());
  return shown;
}

bool WindowOpen(const Tarvix& game) {
  const platform::SceneObject* window = game.tutorialWindow.Get();
  return window && window->ActiveInHierarchy();
}

TEST(TutorialTest, TurnsThreePagesThenClosesAndReopensOnTheFirst) {
  test::BootedGame g;
  Tarvix& game = *g.game;
  ASSERT_EQ(game.tutorialImages.size(), 3u);
  ASSERT_FALSE(WindowOpen(game));

  // Round two starts from what the closing click of round one left behind, so a page or counter
  // that was not reset fails here.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first opening" : "second opening");
    test::BootedGame::Click(game.infoButton);
    EXPECT_TRUE(WindowOpen(game));
    EXPECT_EQ(Pages(game), (std::vector<bool>{true, false, false}));
    test::BootedGame::Click(game.tutorialButton);
    EXPECT_EQ(Pages(game), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(game.TutorialImageCounter(), 1);
    test::BootedGame::Click(game.tutorialButton);
    EXPECT_EQ(Pages(game), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(WindowOpen(game));
    test::BootedGame::Click(game.tutorialButton);
    EXPECT_FALSE(WindowOpen(game));
    EXPECT_EQ(Pages(game), (std::vector<bool>{true, false, false})) << "ready for the next opening";
    EXPECT_EQ(game.TutorialImageCounter(), 0);
  }
}

}  // namespace
}  // namespace tarvix
