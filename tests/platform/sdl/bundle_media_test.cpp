// Pictures and sounds of an asset bundle live in memory, not in the content
// folder: the SDL renderer draws them and the mixer plays them from their bytes.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "../test_engine.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/core/scene.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/storage/atomic_file.h"
#include "platform/widgets/ui.h"
#include "publish/publish.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using platform::SceneObject;

// A bundle of one magenta picture (whose flat colour is green) and one tone,
// opened from its bytes; the folder it was packed from is gone by then.
std::unique_ptr<platform::AssetBundle> MediaBundle() {
  test::TempFolder content;
  platform::PixelImage magenta{8, 8, {}};
  for (int i = 0; i < 64; ++i) magenta.rgba.insert(magenta.rgba.end(), {255, 0, 255, 255});
  std::string error;
  EXPECT_TRUE(platform::SavePng(magenta, (content.Path() / "pic.png").string(), error)) << error;
  test::WriteTone(content.Path() / "tone.wav");
  test::WriteTextFile(content.Path() / "manifest.json",
                      R"({"sprites": [{"name": "pic", "colour": "#00ff00", "image": "pic.png"}],
                          "clips": [{"name": "tone", "file": "tone.wav"}]})");
  test::TempFolder out;
  publish::Pack(content.Path(), out.Path() / "media.zip");
  const std::string bytes = *platform::ReadWholeFile(out.Path() / "media.zip");
  auto bundle = platform::AssetBundle::Open(bytes, {}, {}, &error);
  EXPECT_NE(bundle, nullptr) << error;
  return bundle;
}

TEST(SdlBundleMediaTest, ABundlePictureIsDrawnFromItsBytes) {
  test::UseOffscreenSdl();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_EQ(TTF_Init(), 0);
  SDL_Window* window = SDL_CreateWindow("test", 0, 0, 1080, 1920, 0);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  platform::ShaderRegistry shaders;
  {
    platform::SdlRenderer painter(renderer, shaders, {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    test::TestEngine te;
    te.engine.Assets().contentFolder = "/nonexistent";  // nothing may come from a folder
    auto bundle = MediaBundle();
    ASSERT_NE(bundle, nullptr);
    ASSERT_TRUE(bundle->LoadAssets(te.engine));
    bundle->Release();  // the bytes the store took stay
    SceneObject* canvas = te.GetScene().CreateObject("canvas");
    canvas->AddComponent<platform::Canvas>();
    SceneObject* card = te.GetScene().CreateObject("card", canvas);
    card->AddComponent<platform::UiRect>()->size = {1080, 1920};
    card->AddComponent<platform::Image>()->sprite = te.engine.Assets().FindSprite("pic");
    te.Step();
    platform::PixelImage image{1080, 1920, std::vector<std::uint8_t>(1080u * 1920u * 4)};
    for (int i = 0; i < 2; ++i) {  // a picture may be decoded on a worker first
      painter.Draw(te.engine, {1080, 1920});
      ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), 1080 * 4), 0);
    }
    const test::PixelBox middle{440, 860, 640, 1060};
    EXPECT_GT(test::Share(image, middle, test::Hex(0xff00ff)), 0.95) << "the picture, not its flat colour";
    EXPECT_LT(test::Share(image, middle, test::Hex(0x00ff00)), 0.01);
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
}

TEST(SdlBundleMediaTest, ABundleClipPlaysFromItsBytes) {
  test::UseOffscreenSdl();
  test::TestEngine te;
  te.engine.Assets().contentFolder = "/nonexistent";
  auto bundle = MediaBundle();
  ASSERT_NE(bundle, nullptr);
  ASSERT_TRUE(bundle->LoadAssets(te.engine));
  bundle->Release();
  const platform::AudioClip* tone = te.engine.Assets().FindClip("tone");
  ASSERT_NE(tone, nullptr);
  platform::AudioClip unheld = *tone;
  unheld.file += "-not-held";
  platform::SdlAudio audio;
  audio.SetAssets(&te.engine.Assets());
  ASSERT_TRUE(audio.Open()) << SDL_GetError();
  const int source = audio.OpenSource();
  const int voice = audio.Start(source, *tone, false, false);
  ASSERT_GE(voice, 0);
  EXPECT_TRUE(audio.Playing(voice));
  EXPECT_LT(audio.Start(source, unheld, false, false), 0) << "a memory name is never looked for on disk";
  audio.Close();
}

}  // namespace
}  // namespace tarvix
