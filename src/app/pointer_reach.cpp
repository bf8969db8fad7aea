/*
 * Lays out the interface afresh for each question and hit-tests it at a screen point, so the
 * answers follow the scene as it is at the call. CheckTap finds where a button shows and whether a
 * press there reaches it; InterfaceOver names what lies on top of a point. ScreenPointOf turns
 * world positions into the pixels that both work in.
 */
#include "app/pointer_reach.h"

#include <vector>

#include "platform/core/scene_object.h"
#include "platform/engine.h"
#include "platform/widgets/camera.h"
#include "platform/widgets/scene_layout.h"
#include "platform/widgets/ui.h"

namespace tarvix::app {
namespace {

std::string Describe(const platform::SceneObject& object) {
  const platform::SceneObject& root = object.Root();
  if (&root == &object) return object.Name();
  return object.Name() + " (in " + root.Name() + ")";
}

}  // namespace

TapCheck CheckTap(platform::Engine& engine, const platform::Button* button) {
  TapCheck check;
  if (!button) {
    check.problem = "the game shows no such button now";
    return check;
  }
  // The same layers serve to place the button and to hit-test it, so both steps judge one layout.
  const std::vector<platform::UiLayer> layers = platform::LayOutUi(engine.GetScene(), engine.Canvases());
  for (const platform::UiLayer& layer : layers) {
    for (const platform::UiElement& e : layer.elements) {
      if (e.object != &button->Object()) continue;
      const platform::CanvasFit fit = platform::FitCanvas(*layer.canvas, engine.Screen());
      const platform::Rect shown = platform::ShownRect(e, fit, engine.Screen());
      // The middle is taken in canvas units and then converted: edges at 100 and 300 give 200
      // before ToScreen.
      check.at = fit.ToScreen({(shown.xMin + shown.xMax) / 2, (shown.yMin + shown.yMax) / 2});
    }
  }
  if (!check.at) {
    check.problem = "it is not shown";
    return check;
  }
  const platform::UiElement* hit = platform::HitTest(layers, engine.Screen(), *check.at);
  // Compares buttons rather than objects, so a hit on another element that belongs to this button
  // still counts.
  if (!hit || hit->button != button) {
    check.problem = "it is covered by " + (hit ? Describe(*hit->object) : std::string("nothing that takes a tap"));
  } else if (!button->interactable || !button->IsActiveAndEnabled()) {
    check.problem = "it does not take taps now";
  }
  return check;
}

std::string InterfaceOver(platform::Engine& engine, platform::Vec2 screen) {
  const std::vector<platform::UiLayer> layers = platform::LayOutUi(engine.GetScene(), engine.Canvases());
  const platform::UiElement* hit = platform::HitTest(layers, engine.Screen(), screen);
  return hit ? Describe(*hit->object) : std::string();
}

platform::Vec2 ScreenPointOf(platform::Engine& engine, platform::Vec3 world) {
  const platform::Camera* camera = engine.MainCamera();
  // Without a main camera the world's x and y pass through unchanged as pixels.
  return camera ? camera->WorldToScreen(world, engine.Screen()) : platform::Vec2{world.x, world.y};
}

}  // namespace tarvix::app
