// The tutorial window's pages, which the state dump does not show.
#include <gtest/gtest.h>

#include <vector>

#include "booted_game.h"

namespace tarvix {
namespace {

// One flag per entry of tutorialImages, in order; an empty reference counts as not shown.
// ActiveSelf ignores the parents, so the pages can still be checked while the window is closed.
std::vector<bool> Pages(const Tarvix& game) {
  std::vector<bool> shown;
  for (const auto& page : game.tutorialImages) shown.push_back(page.Get() && page.Get()->ActiveSelf());
  return shown;
}

// Which of the window's page dots is lit; empty when the dots are not shown.
std::vector<bool> LitDots(const Tarvix& game) {
  std::vector<bool> lit;
  const platform::SceneObject* window = game.tutorialWindow.Get();
  // A missing window gives an empty list, which cannot equal the three flags from Pages.
  for (std::size_t i = 0; window && i < window->ChildCount(); ++i) {
    const platform::SceneObject* dots = window->Child(i);
    if (dots->Name() != "PageDots" || !dots->ActiveInHierarchy()) continue;
    for (std::size_t d = 0; d < dots->ChildCount(); ++d) {
      const auto* dot = dots->Child(d)->GetComponent<platform::Image>();
      // Lit means that the low byte of the colour is exactly 0xff: 0x80 there reads as unlit. A
      // child without an Image still adds false, so dot and page indices stay aligned.
      lit.push_back(dot && (dot->colour & 0xffu) == 0xffu);
    }
  }
  return lit;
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

  // The second round starts from whatever the first close left behind, so a page or counter that
  // was not reset would fail here.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first opening" : "second opening");
    test::BootedGame::Click(game.infoButton);
    EXPECT_TRUE(WindowOpen(game));
    EXPECT_EQ(Pages(game), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(LitDots(game), Pages(game)) << "every page shows the dots, its own lit";
    test::BootedGame::Click(game.tutorialButton);
    EXPECT_EQ(Pages(game), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(LitDots(game), Pages(game));
    EXPECT_EQ(game.TutorialImageCounter(), 1);
    test::BootedGame::Click(game.tutorialButton);
    EXPECT_EQ(Pages(game), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(LitDots(game), Pages(game));
    EXPECT_TRUE(WindowOpen(game));
    // On the last page the same button closes the window and puts the counter back from 2 to 0.
    test::BootedGame::Click(game.tutorialButton);
    EXPECT_FALSE(WindowOpen(game));
    EXPECT_EQ(Pages(game), (std::vector<bool>{true, false, false})) << "ready for the next opening";
    EXPECT_EQ(game.TutorialImageCounter(), 0);
  }
}

}  // namespace
}  // namespace tarvix
