// What a frame shows, worked out from the scene without any drawing library:
// the world sprites in draw order, and each canvas's widgets with their rects in
// canvas units. The renderer draws these lists and the pointer hit-tests them,
// so what is seen and what is touched cannot disagree.
#pragma once

#include <span>
#include <vector>

#include "platform/backend.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace tarvix::platform {

class Button;
class Canvas;
class Image;
class Scene;
class SceneObject;
class SpriteRenderer;
class TextLabel;

// Sprites of active objects outside every canvas, lowest sorting order first;
// equal orders keep tree order.
std::vector<const SpriteRenderer*> WorldSprites(const Scene& scene);

struct UiElement {
  const SceneObject* object = nullptr;
  Rect rect{};                      // canvas units, centre of the canvas at (0, 0), y up
  Vec2 scale{1.0f, 1.0f};           // the object's scale relative to its canvas
  float alpha = 1.0f;               // product of the canvas groups above and on it
  const Image* image = nullptr;     // enabled ones only
  const TextLabel* text = nullptr;  // enabled ones only
  Button* button = nullptr;         // the nearest enabled button on it or above it, below the canvas
  bool fillsScreen = false;         // a backdrop: see ShownRect
};

struct UiLayer {
  const Canvas* canvas = nullptr;
  std::vector<UiElement> elements;  // tree order: parents before children
};

// Every enabled canvas on an active object, lowest sorting order first; a canvas
// below another is a layer of its own.
std::vector<UiLayer> LayOutUi(const Scene& scene);
// The same, from the scene's canvases as the engine keeps them (any order),
// without a walk over the whole scene.
std::vector<UiLayer> LayOutUi(const Scene& scene, std::span<const Ref<Component>> canvases);

// The reference canvas fitted into the screen, keeping its aspect.
struct CanvasFit {
  float scale = 1.0f;  // screen pixels per canvas unit
  Vec2 centre{};       // canvas (0, 0) in screen pixels, origin bottom-left
  Vec2 ToScreen(Vec2 canvas) const { return {centre.x + canvas.x * scale, centre.y + canvas.y * scale}; }
  Vec2 ToCanvas(Vec2 screen) const { return {(screen.x - centre.x) / scale, (screen.y - centre.y) / scale}; }
};
CanvasFit FitCanvas(const Canvas& canvas, ScreenSize screen);

// Where an element shows, in canvas units: its rect, or for a backdrop the
// smallest rect of its shape, centred on the screen, that covers the screen.
Rect ShownRect(const UiElement& e, const CanvasFit& fit, ScreenSize screen);

// The element a pointer at `screen` lands on: the topmost image or button under
// it (the last drawn wins), or nullptr. Text alone does not catch the pointer.
const UiElement* HitTest(const std::vector<UiLayer>& layers, ScreenSize screen, Vec2 point);

}  // namespace tarvix::platform
