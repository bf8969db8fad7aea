// The backend's frame pacing: a scene that looks the same is not drawn again,
// and any change (or a lost window picture) is, also one made after a frame was
// drawn; and the floor on the window's size.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using test::SdlGame;

TEST(SdlBackendTest, AnUnchangedSceneIsNotDrawnAgainUntilItChanges) {
  SdlGame game;
  // Opening frames are drawn here, so the count taken next starts from a still picture.
  game.Step(30);  // the home screen settles
  const std::uint64_t settled = game.backend->FramesShown();
  game.Step(120);
  EXPECT_EQ(game.backend->FramesShown() - settled, 0u) << "two seconds idle: nothing drawn again";

  struct Change {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and reach the game through their
    // argument.
    void (*make)(SdlGame&);
  };
  const Change changes[] = {
      {"the home card closes", [](SdlGame& g) { g.Controller().playButton->Click(); }},
      {"the score text changes", [](SdlGame& g) { g.Controller().scoreText->text = "12"; }},
      {"a hand block moves",
       [](SdlGame& g) {
         platform::SceneObject* dealt = (*g.Controller().currentBlockList)[1].Get();
         dealt->SetLocalPosition(dealt->LocalPosition() + platform::Vec3{0.1f, 0, 0});
       }},
      {"the window is exposed",
       [](SdlGame& g) {
         // Nothing in the scene changes in this case; the redraw has to come from the event alone.
         SDL_Event e;
         SDL_zero(e);
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_EXPOSED;
         SDL_PushEvent(&e);
         (void)g;
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // All cases share one game, so the previous change must come to rest before the count is read.
    game.Step(3);
    const std::uint64_t before = game.backend->FramesShown();
    c.make(game);
    // One step must draw exactly one frame, and the five after it none: a count of 7 goes to 8 and
    // stays there.
    game.Step();
    EXPECT_EQ(game.backend->FramesShown(), before + 1);
    game.Step(5);
    EXPECT_EQ(game.backend->FramesShown(), before + 1) << "and then the scene is still again";
  }
}

// An object destroyed at the end of a frame was still drawn in it: the program
// must not go to sleep on that picture.
TEST(SdlBackendTest, WhatChangedAfterTheFrameWasDrawnIsDrawnBeforeTheProgramSleeps) {
  SdlGame game;
  ASSERT_TRUE(game.Controller().playButton->Click());
  game.Step(30);
  ASSERT_TRUE(game.backend->Settled());
  const std::uint64_t before = game.backend->FramesShown();
  game.game->GetEngine().GetScene().Destroy((*game.Controller().currentBlockList)[1].Get());
  game.Step();  // like the last one: not drawn; the block goes at the frame's end
  EXPECT_EQ(game.backend->FramesShown(), before);
  EXPECT_FALSE(game.backend->Settled()) << "the window still shows the destroyed block";
  game.Step(2);
  EXPECT_EQ(game.backend->FramesShown(), before + 1);
  EXPECT_TRUE(game.backend->Settled());
}

// The desktop window has a floor on its size; a picture run draws exactly the size asked for.
TEST(SdlBackendTest, TheWindowIsNeverSmallerThanItsMinimumUnlessAnySizeIsAsked) {
  test::UseOffscreenSdl();
  struct Case {
    platform::ScreenSize asked, minimum, opened;
  };
  const Case cases[] = {
      {{540, 960}, {320, 480}, {540, 960}},
      {{200, 200}, {320, 480}, {320, 480}},
      {{200, 900}, {320, 480}, {320, 900}},
      {{200, 200}, {1, 1}, {200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked.width) + "x" + std::to_string(c.asked.height));
    platform::SdlOptions options;
    options.window = c.asked;
    options.minimumWindow = c.minimum;
    options.softwareRenderer = true;
    options.audio = false;
    std::string error;
    auto backend = platform::SdlBackend::Open(options, error);
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(backend->Screen().width, c.opened.width);
    EXPECT_EQ(backend->Screen().height, c.opened.height);
    SDL_Window* window = SDL_GetWindowFromID(backend->WindowId());
    SDL_SetWindowSize(window, 100, 100);  // as far as a player's drag of the corner goes
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, std::max(100, c.minimum.width));
    EXPECT_EQ(h, std::max(100, c.minimum.height));
  }
}

}  // namespace
}  // namespace tarvix
