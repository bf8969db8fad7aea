// Fitting the camera to the background picture and stretching the picture over
// the camera's view, for screens wider and narrower than the picture.
#include <gtest/gtest.h>

#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/engine.h"

namespace tarvix {
namespace {

TEST(BackgroundScalerTest, CameraShowsThePicturesHeightOrWidensUntilItsWidthFits) {
  struct Case {
    platform::ScreenSize screen;
    float orthographicSize;
    float viewWidth;
  };
  // A background of world size 10 x 20 (aspect 0.5).
  const Case cases[] = {
      {{1080, 1920}, 10.0f, 11.25f},          // wider than the picture: its full height
      {{1080, 2340}, 10.8333f, 10.0f},        // narrower: widened until the full width fits
      {{1000, 2000}, 10.0f, 10.0f},           // the same aspect
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
    platform::HeadlessBackend backend(c.screen);
    platform::Engine engine(backend);
    platform::Sprite picture;
    picture.width = 10.0f;
    picture.height = 20.0f;
    platform::Scene& scene = engine.GetScene();
    auto* camera = scene.CreateObject("Main Camera")->AddComponent<platform::Camera>();
    platform::SceneObject* bg = scene.CreateObject("Background");
    bg->SetWorldPosition({4.5f, 2.7f, 0.0f});
    auto* renderer = bg->AddComponent<platform::SpriteRenderer>();
    renderer->sprite = &picture;
    auto* game = scene.CreateObject("Game")->AddComponent<Tarvix>();
    game->bindings.BgRenderer = renderer;

    game->BgImageScaler();

    EXPECT_NEAR(camera->orthographicSize, c.orthographicSize, 1e-3);
    EXPECT_TRUE(camera->Object().WorldPosition() == (platform::Vec3{4.5f, 2.7f, -10.0f}));
    const platform::Rect view = camera->View(c.screen);
    EXPECT_NEAR(view.Width(), c.viewWidth, 1e-3);
    // The picture covers exactly the view.
    const platform::Rect covered = renderer->WorldBounds();
    EXPECT_NEAR(covered.Width(), view.Width(), 1e-3);
    EXPECT_NEAR(covered.Height(), view.Height(), 1e-3);
  }
}

}  // namespace
}  // namespace tarvix
