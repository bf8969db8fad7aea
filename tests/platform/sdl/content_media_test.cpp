// Pictures and sounds reach the SDL renderer and mixer wherever the content
// keeps them: an asset bundle's live in memory, not in a content folder, and a
// build's generated art and sound lie in a folder beneath the authored one.
// Each is drawn or played from where its source finds it.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../test_engine.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/content/content_loader.h"
#include "platform/content/content_source.h"
#include "platform/core/scene.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/storage/atomic_file.h"
#include "platform/widgets/ui.h"
#include "publish/publish.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using platform::SceneObject;

// A magenta picture (whose sprite's flat colour is green) and a tone below
// `mediaFolder`/`prefix`, and in `manifestFolder` a manifest naming them by
// `prefix` and their file names.
void WriteMedia(const fs::path& manifestFolder, const fs::path& mediaFolder, const std::string& prefix) {
  platform::PixelImage magenta{8, 8, {}};
  for (int i = 0; i < 64; ++i) magenta.rgba.insert(magenta.rgba.end(), {255, 0, 255, 255});
  std::string error;
  fs::create_directories(mediaFolder / prefix);
  EXPECT_TRUE(platform::SavePng(magenta, (mediaFolder / prefix / "pic.png").string(), error)) << error;
  test::WriteTone(mediaFolder / prefix / "tone.wav");
  test::WriteTextFile(manifestFolder / "manifest.json",
                      R"({"sprites": [{"name": "pic", "colour": "#00ff00", "image": ")" + prefix + R"(pic.png"}],
                          "clips": [{"name": "tone", "file": ")" + prefix + R"(tone.wav"}]})");
}

// A bundle of the picture and the tone, opened from its bytes; the folder it
// was packed from is gone by then.
std::unique_ptr<platform::AssetBundle> MediaBundle() {
  test::TempFolder content;
  WriteMedia(content.Path(), content.Path(), "");
  test::TempFolder out;
  publish::Pack(content.Path(), out.Path() / "media.zip");
  const std::string bytes = *platform::ReadWholeFile(out.Path() / "media.zip");
  std::string error;
  auto bundle = platform::AssetBundle::Open(bytes, {}, {}, &error);
  EXPECT_NE(bundle, nullptr) << error;
  return bundle;
}

// The manifest in "authored", the picture and the tone in "built", loaded into
// the engine through both folders as one.
struct TwoFolderContent {
  TwoFolderContent() {
    const fs::path authored = root.Path() / "authored", built = root.Path() / "built";
    fs::create_directories(authored);
    WriteMedia(authored, built, "generated/");
    auto source = std::make_shared<platform::LayeredContentSource>(std::vector<std::shared_ptr<const platform::ContentSource>>{
        std::make_shared<platform::FolderContentSource>(authored), std::make_shared<platform::FolderContentSource>(built)});
    loaded = platform::LoadContent(te.engine, std::move(source));
    EXPECT_TRUE(loaded.ok) << loaded.error;
  }
  test::TempFolder root;
  test::TestEngine te;
  platform::ContentLoadResult loaded;
};

// A full-screen card of the sprite "pic", drawn by the software renderer at
// 1080x1920 after `load` has filled `te`'s store; `image` gets what is shown.
void DrawPicture(test::TestEngine& te, const std::function<void()>& load, platform::PixelImage& image) {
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
    load();
    SceneObject* canvas = te.GetScene().CreateObject("canvas");
    canvas->AddComponent<platform::Canvas>();
    SceneObject* card = te.GetScene().CreateObject("card", canvas);
    card->AddComponent<platform::UiRect>()->size = {1080, 1920};
    card->AddComponent<platform::Image>()->sprite = te.engine.Assets().FindSprite("pic");
    te.Step();
    image = {1080, 1920, std::vector<std::uint8_t>(1080u * 1920u * 4)};
    for (int i = 0; i < 2; ++i) {  // a picture may be decoded on a worker first
      painter.Draw(te.engine, {1080, 1920});
      ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), 1080 * 4), 0);
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
}

constexpr test::PixelBox kMiddle{440, 860, 640, 1060};

TEST(SdlBundleMediaTest, ABundlePictureIsDrawnFromItsBytes) {
  test::TestEngine te;
  te.engine.Assets().contentFolder = "/nonexistent";  // nothing may come from a folder
  platform::PixelImage image;
  ASSERT_NO_FATAL_FAILURE(DrawPicture(te, [&] {
    auto bundle = MediaBundle();
    ASSERT_NE(bundle, nullptr);
    ASSERT_TRUE(bundle->LoadAssets(te.engine));
    bundle->Release();  // the bytes the store took stay
  }, image));
  EXPECT_GT(test::Share(image, kMiddle, test::Hex(0xff00ff)), 0.95) << "the picture, not its flat colour";
  EXPECT_LT(test::Share(image, kMiddle, test::Hex(0x00ff00)), 0.01);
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

TEST(SdlLayeredContentTest, APictureIsDrawnFromTheFolderHoldingIt) {
  TwoFolderContent content;
  ASSERT_TRUE(content.loaded.ok);
  platform::PixelImage image;
  ASSERT_NO_FATAL_FAILURE(DrawPicture(content.te, [] {}, image));
  EXPECT_GT(test::Share(image, kMiddle, test::Hex(0xff00ff)), 0.95) << "the picture, not its flat colour";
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
