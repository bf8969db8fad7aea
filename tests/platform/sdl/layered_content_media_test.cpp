// A build's content lies in two folders: the authored files in the source tree,
// the generated art and sound in the build's own. The renderer and the mixer
// open each picture and sound where the content source finds it, not below the
// folder that holds the manifest.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <memory>

#include "../test_engine.h"
#include "platform/content/content_loader.h"
#include "platform/content/content_source.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/widgets/ui.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;

// The manifest in "authored", a magenta picture (its sprite's flat colour
// green) and a tone in "built", loaded into the engine through both as one.
struct TwoFolderContent {
  TwoFolderContent() {
    const fs::path authored = root.Path() / "authored", built = root.Path() / "built";
    fs::create_directories(built / "generated/sprites");
    fs::create_directories(built / "generated/sounds");
    platform::PixelImage magenta{8, 8, {}};
    for (int i = 0; i < 64; ++i) magenta.rgba.insert(magenta.rgba.end(), {255, 0, 255, 255});
    std::string error;
    EXPECT_TRUE(platform::SavePng(magenta, (built / "generated/sprites/pic.png").string(), error)) << error;
    test::WriteTone(built / "generated/sounds/tone.wav");
    test::WriteTextFile(authored / "manifest.json",
                        R"({"sprites": [{"name": "pic", "colour": "#00ff00", "image": "generated/sprites/pic.png"}],
                            "clips": [{"name": "tone", "file": "generated/sounds/tone.wav"}]})");
    auto source = std::make_shared<platform::LayeredContentSource>(std::vector<std::shared_ptr<const platform::ContentSource>>{
        std::make_shared<platform::FolderContentSource>(authored), std::make_shared<platform::FolderContentSource>(built)});
    loaded = platform::LoadContent(te.engine, std::move(source));
    EXPECT_TRUE(loaded.ok) << loaded.error;
  }
  test::TempFolder root;
  test::TestEngine te;
  platform::ContentLoadResult loaded;
};

TEST(SdlLayeredContentTest, APictureIsDrawnFromTheFolderHoldingIt) {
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
    TwoFolderContent content;
    ASSERT_TRUE(content.loaded.ok);
    test::TestEngine& te = content.te;
    platform::SceneObject* canvas = te.GetScene().CreateObject("canvas");
    canvas->AddComponent<platform::Canvas>();
    platform::SceneObject* card = te.GetScene().CreateObject("card", canvas);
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
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
}

TEST(SdlLayeredContentTest, AClipPlaysFromTheFolderHoldingIt) {
  test::UseOffscreenSdl();
  TwoFolderContent content;
  ASSERT_TRUE(content.loaded.ok);
  const platform::AudioClip* tone = content.te.engine.Assets().FindClip("tone");
  ASSERT_NE(tone, nullptr);
  platform::SdlAudio audio;
  audio.SetAssets(&content.te.engine.Assets());
  ASSERT_TRUE(audio.Open()) << SDL_GetError();
  const int voice = audio.Start(audio.OpenSource(), *tone, false, false);
  EXPECT_GE(voice, 0) << "the tone was not found where the content source keeps it";
  audio.Close();
}

}  // namespace
}  // namespace tarvix
