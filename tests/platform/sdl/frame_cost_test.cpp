// The quick ways of drawing a frame (pictures in the window's layout, opaque
// copies, scaled copies kept, nothing drawn under a full opaque picture, the
// cached bottom layer) must draw the picture the plain way draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "board/block_parent.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using test::SdlGame;

int LargestDifference(const platform::PixelImage& a, const platform::PixelImage& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    if (i % 4 == 3) continue;  // the window has no alpha to speak of
    largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  }
  return largest;
}

void Pointer(SdlGame& g, platform::InputEventType type, platform::Vec3 world) {
  platform::Engine& engine = g.game->GetEngine();
  g.backend->Push({type, engine.MainCamera()->WorldToScreen(world, g.backend->Screen())});
}

// The block follows the pointer to and fro, so the frame changes while the
// board beneath it stands still (and is drawn from the cached layer).
void HoldABlockOverTheBoard(SdlGame& g) {
  g.Controller().bindings.playButton->Click();
  g.Step(10);
  const BlockParent* block = (*g.Controller().session.currentBlockList)[0].Get()->GetComponentInChildren<BlockParent>(true);
  Pointer(g, platform::InputEventType::PointerDown, block->Object().WorldPosition());
  g.Step(15);
  for (int i = 0; i < 6; ++i) {
    Pointer(g, platform::InputEventType::PointerMove, {i % 2 ? 3.3f : 4.4f, 3.3f, 0.0f});
    g.Step();
  }
}

TEST(FrameCostTest, TheQuickWaysDrawWhatThePlainWayDraws) {
  struct Case {
    const char* what;
    platform::ScreenSize window;
    void (*reach)(SdlGame&);
  };
  const Case cases[] = {
      {"home screen", {540, 960}, [](SdlGame&) {}},
      {"a block held over the board at the reference size", {1080, 1920}, HoldABlockOverTheBoard},
      {"a block held, in a squatter window", {800, 960}, HoldABlockOverTheBoard},
      {"a block held, in a narrower window", {540, 1100}, HoldABlockOverTheBoard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SdlGame game(c.window);
    c.reach(game);
    platform::PixelImage quick, plain;
    ASSERT_TRUE(game.backend->Capture(game.game->GetEngine(), quick));
    game.backend->DrawPlainly(true);
    ASSERT_TRUE(game.backend->Capture(game.game->GetEngine(), plain));
    game.backend->DrawPlainly(false);
    EXPECT_LE(LargestDifference(quick, plain), 3);
    EXPECT_GT(test::BrightnessSpread(quick), 5.0) << "not a blank frame";
  }
}

TEST(FrameCostTest, QuickScreenshotsReadBackAsTheyWereWritten) {
  test::TempFolder folder;
  // An odd width (rows not a multiple of 8 bytes) and alpha that changes down the picture.
  platform::PixelImage image{37, 301, {}};
  for (int i = 0; i < 37 * 301 * 4; ++i) image.rgba.push_back(std::uint8_t(i % 4 == 3 ? 255 - i / 997 : i * 7 + i / 5));
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "quick" : "default");
    const std::string file = (folder.Path() / (fast ? "quick.png" : "default.png")).string();
    std::string error;
    ASSERT_TRUE(platform::SavePng(image, file, error, fast)) << error;
    platform::PixelImage back;
    ASSERT_TRUE(platform::LoadPng(file, back, error)) << error;
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.rgba, image.rgba);
  }
  std::string error;
  EXPECT_FALSE(platform::SavePng(platform::PixelImage{}, (folder.Path() / "empty.png").string(), error, true));
  EXPECT_FALSE(platform::SavePng(image, (folder.Path() / "no/such/folder.png").string(), error, true));
  // The file opens but takes no bytes: a screenshot that was not written is not reported as saved.
  if (std::filesystem::exists("/dev/full")) {
    error.clear();
    EXPECT_FALSE(platform::SavePng(image, "/dev/full", error, true));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace tarvix
