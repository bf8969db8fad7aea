// A keyboard pauses the game: Escape or P press the play screen's pause button
// (on a desktop the back key does not exist), and on the pause screen resume.
#include <SDL.h>
#include <gtest/gtest.h>

#include "sdl_test_support.h"

namespace tarvix {
namespace {

void PressKey(SDL_Scancode code) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = code;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(PauseKeyTest, EscapeAndPPauseAndResumeOnlyInPlay) {
  test::SdlGame g;
  Tarvix& game = g.Controller();
  platform::Engine& engine = g.game->GetEngine();
  auto paused = [&] { return test::SdlGame::Open(game.PauseScreen()); };

  ASSERT_TRUE(test::SdlGame::Open(game.bindings.homeScreen));
  PressKey(SDL_SCANCODE_ESCAPE);
  g.Step(2);
  EXPECT_FALSE(paused()) << "the home screen has no pause";

  game.bindings.playButton->Click();
  g.Step(2);
  struct Step {
    SDL_Scancode key;
    bool paused;
  };
  for (const Step& s : {Step{SDL_SCANCODE_ESCAPE, true}, Step{SDL_SCANCODE_ESCAPE, false}, Step{SDL_SCANCODE_P, true},
                        Step{SDL_SCANCODE_P, false}}) {
    SCOPED_TRACE(SDL_GetScancodeName(s.key));
    PressKey(s.key);
    g.Step(2);
    EXPECT_EQ(paused(), s.paused);
    EXPECT_EQ(engine.GetTime().timeScale, s.paused ? 0.0f : 1.0f);
  }
  PressKey(SDL_SCANCODE_Q);
  g.Step(2);
  EXPECT_FALSE(paused()) << "other keys do nothing";
}

}  // namespace
}  // namespace tarvix
