// The backend's frame pacing: a scene that looks the same is not drawn again,
// and any change (or a lost window picture) is.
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

}  // namespace
}  // namespace tarvix
