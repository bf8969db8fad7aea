// Text drawn by the SDL renderer into a real offscreen window: rendered once per
// distinct look and reused, and drawn in the mode its label names.
#include <gtest/gtest.h>

#include "../test_engine.h"
#include "platform/core/scene.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/widgets/ui.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using platform::SceneObject;

// An offscreen window the size of the reference canvas, so canvas units are pixels.
struct Window {
  // The renderer needs the window, and the painter needs the renderer, so they are made in that
  // order. The checks are EXPECT because ASSERT returns from the function, which gtest does not
  // allow in a constructor.
  Window() {
    test::UseOffscreenSdl();
    EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_EQ(TTF_Init(), 0);
    window = SDL_CreateWindow("test", 0, 0, 1080, 1920, 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the backend does for its software renderer
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    EXPECT_NE(renderer, nullptr) << SDL_GetError();
    painter = std::make_unique<platform::SdlRenderer>(
        renderer, shaders,
        std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
  }
  ~Window() {
    // Members are destroyed only after this body has run, so the painter is released by hand while
    // the renderer and SDL_ttf still exist.
    painter.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
  }
  platform::PixelImage Draw(platform::Engine& engine) {
    painter->Draw(engine, {1080, 1920});
    platform::PixelImage image{1080, 1920, std::vector<std::uint8_t>(1080u * 1920u * 4)};
    // RGBA32 means the bytes lie in the order R, G, B, A on any machine, so every fourth byte from
    // 0 is red. A row takes 1080 * 4 = 4320 bytes.
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), 1080 * 4), 0);
    return image;
  }

  // Declared before the painter, so it is built before it and outlives it.
  platform::ShaderRegistry shaders;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<platform::SdlRenderer> painter;
};

// A grey card filling the canvas with a white label on it.
platform::TextLabel* Scene(test::TestEngine& te) {
  SceneObject* canvas = te.GetScene().CreateObject("canvas");
  canvas->AddComponent<platform::Canvas>();
  SceneObject* card = te.GetScene().CreateObject("card", canvas);
  card->AddComponent<platform::UiRect>()->size = {1080, 1920};
  // The card's grey is 128 in each channel. Blending white text over it can only give brighter
  // values, which lets the rim test take anything below 100 as rim.
  card->AddComponent<platform::Image>()->colour = 0x808080ffu;
  SceneObject* text = te.GetScene().CreateObject("label", card);
  text->AddComponent<platform::UiRect>()->size = {800, 300};
  auto* label = text->AddComponent<platform::TextLabel>();
  label->text = "808";
  label->fontSize = 200;
  return label;
}

TEST(SdlRendererTest, TextIsRenderedOncePerLookAndReusedAfterwards) {
  Window w;
  // Without a font the counts below would mean nothing, so the test stops here and names the
  // package.
  ASSERT_FALSE(w.painter->FontFile().empty()) << "no DejaVu font installed (fonts-dejavu-core)";
  test::TestEngine te;
  platform::TextLabel* label = Scene(te);
  // The rendered number is the running total since the window was made, not the number for this
  // step.
  struct Step {
    const char* what;
    void (*change)(platform::TextLabel&);
    std::size_t rendered;
  };
  // Going back to "808" keeps the total at 2, so the earlier rendering must still be held.
  // Changing only the alpha byte from ff to 80 keeps it at 3, so alpha is not part of a look,
  // whereas colour and size are.
  const Step steps[] = {
      {"first frame", [](platform::TextLabel&) {}, 1},
      {"same text again", [](platform::TextLabel&) {}, 1},
      {"new text", [](platform::TextLabel& l) { l.text = "909"; }, 2},
      {"back to the first", [](platform::TextLabel& l) { l.text = "808"; }, 2},
      {"new colour", [](platform::TextLabel& l) { l.colour = 0xff0000ffu; }, 3},
      {"only the alpha changes", [](platform::TextLabel& l) { l.colour = 0xff000080u; }, 3},
      {"new size", [](platform::TextLabel& l) { l.fontSize = 150; }, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(*label);
    // Three frames per step expose a renderer that renders the text again on every frame.
    for (int frame = 0; frame < 3; ++frame) w.Draw(te.engine);
    EXPECT_EQ(w.painter->TextsRendered(), s.rendered);
  }
}

TEST(SdlRendererTest, TheDistanceFieldModeDrawsADarkRimThePlainModeDoesNot) {
  Window w;
  test::TestEngine te;
  platform::TextLabel* label = Scene(te);
  // The label is 800 x 300 in the middle of 1080 x 1920: 540 - 400 = 140 to 940 across, and 960 -
  // 150 = 810 to 1110 down.
  const test::PixelBox box{140, 810, 940, 1110};  // the label's rect
  struct Case {
    const char* shader;
    bool rim;
  };
  for (const Case& c : {Case{"", false}, Case{"Text/DistanceField", true}}) {
    SCOPED_TRACE(c.shader);
    label->shader = c.shader;
    const platform::PixelImage image = w.Draw(te.engine);
    // White must be found in both modes, or a frame without text would pass the plain case with
    // its zero dark pixels.
    EXPECT_GT(test::Share(image, box, {255, 255, 255}, 8), 0.05) << "the glyphs";
    long dark = 0;
    for (int y = box.y0; y < box.y1; ++y) {
      // Multiplying the pixel index by 4 picks the red byte, which is enough because card, text
      // and rim are told apart by brightness alone.
      for (int x = box.x0; x < box.x1; ++x) dark += image.rgba[(std::size_t(y) * 1080 + std::size_t(x)) * 4] < 100;
    }
    if (c.rim) {
      EXPECT_GT(dark, 2000);
    } else {
      EXPECT_EQ(dark, 0);
    }
  }
}

}  // namespace
}  // namespace tarvix
