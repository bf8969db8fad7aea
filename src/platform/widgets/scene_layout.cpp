/*
 * Walks the scene tree and flattens it into lists: sprites outside canvases, and one layer of
 * elements for each canvas. Position, scale, alpha and the nearest button are passed down from
 * parent to child during the walk. List order is drawing order, which is why HitTest reads the
 * same lists backwards. Canvas units become pixels only through the CanvasFit, so one layout
 * serves any screen size.
 */
#include "platform/widgets/scene_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/widgets/sprite_renderer.h"
#include "platform/widgets/ui.h"

namespace tarvix::platform {
namespace {

template <class T>
const T* Enabled(const SceneObject& o) {
  // Only the first component of the type counts: if it is disabled, a second, enabled one is not
  // looked for.
  const T* c = o.GetComponent<T>();
  return c && c->Enabled() ? c : nullptr;
}

void CollectSprites(const SceneObject& o, std::vector<const SpriteRenderer*>& out) {
  // A canvas, even a disabled one, cuts off its whole subtree, so sprites below it are not world
  // sprites.
  if (!o.ActiveSelf() || o.GetComponent<Canvas>()) return;
  for (const auto& c : o.Components()) {
    const auto* r = ComponentCast<SpriteRenderer>(c.get());
    if (r && r->Enabled() && r->sprite) out.push_back(r);
  }
  for (std::size_t i = 0; i < o.ChildCount(); ++i) CollectSprites(*o.Child(i), out);
}

void FindCanvases(const SceneObject& o, std::vector<const Canvas*>& out) {
  if (!o.ActiveSelf()) return;
  if (const Canvas* c = Enabled<Canvas>(o)) out.push_back(c);
  // The walk goes on below a canvas, because nested canvases become layers of their own.
  for (std::size_t i = 0; i < o.ChildCount(); ++i) FindCanvases(*o.Child(i), out);
}

struct Placement {
  Vec2 position{};
  Vec2 scale{1.0f, 1.0f};
  float alpha = 1.0f;
  Button* button = nullptr;
};

void LayOut(const SceneObject& o, const Placement& parent, std::vector<UiElement>& out) {
  // A nested canvas is left out here; it starts afresh from its own origin in its own layer.
  if (!o.ActiveSelf() || o.GetComponent<Canvas>()) return;
  const Vec3 local = o.LocalPosition();
  const Vec3 localScale = o.LocalScale();
  Placement here;
  // The parent's scale stretches the local offset: a parent at x 100 with scale 2 puts a child at
  // local x 30 at 160.
  here.position = {parent.position.x + local.x * parent.scale.x, parent.position.y + local.y * parent.scale.y};
  here.scale = {parent.scale.x * localScale.x, parent.scale.y * localScale.y};
  here.alpha = parent.alpha;
  if (const CanvasGroup* g = Enabled<CanvasGroup>(o)) here.alpha *= g->alpha;
  here.button = parent.button;
  // A disabled button leaves the inherited one in place, so presses there still belong to the
  // enabled button above.
  if (const Button* b = Enabled<Button>(o)) here.button = const_cast<Button*>(b);

  UiElement e;
  e.object = &o;
  e.scale = here.scale;
  e.alpha = here.alpha;
  e.image = Enabled<Image>(o);
  e.text = Enabled<TextLabel>(o);
  e.button = here.button;
  const UiRect* rect = o.GetComponent<UiRect>();
  // Without a UiRect the size is zero, but the element is still listed and its children are still
  // laid out. The abs keeps a mirrored rect from turning inside out.
  const Vec2 size = rect ? Vec2{rect->size.x * std::abs(here.scale.x), rect->size.y * std::abs(here.scale.y)} : Vec2{};
  e.fillsScreen = rect && rect->fillsScreen;
  e.rect = {here.position.x - size.x / 2, here.position.y - size.y / 2, here.position.x + size.x / 2,
            here.position.y + size.y / 2};
  out.push_back(e);
  for (std::size_t i = 0; i < o.ChildCount(); ++i) LayOut(*o.Child(i), here, out);
}

}  // namespace

std::vector<const SpriteRenderer*> WorldSprites(const Scene& scene) {
  std::vector<const SpriteRenderer*> out;
  for (const auto& root : scene.Roots()) CollectSprites(*root, out);
  // The sort must be stable, since equal sorting orders rely on the tree order of the walk.
  std::stable_sort(out.begin(), out.end(),
                   [](const SpriteRenderer* a, const SpriteRenderer* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

namespace {

// Canvases in drawing order (sorting order; tree order among equals), laid out.
std::vector<UiLayer> LayOutCanvases(std::vector<const Canvas*> canvases) {
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::vector<UiLayer> layers;
  layers.reserve(canvases.size());
  for (const Canvas* canvas : canvases) {
    UiLayer layer;
    layer.canvas = canvas;
    const SceneObject& root = canvas->Object();
    Placement origin;
    // The canvas's own object gives its children only its group alpha; its position and scale are
    // not applied, so they start at (0, 0) with scale 1.
    if (const CanvasGroup* g = Enabled<CanvasGroup>(root)) origin.alpha = g->alpha;
    for (std::size_t i = 0; i < root.ChildCount(); ++i) LayOut(*root.Child(i), origin, layer.elements);
    layers.push_back(std::move(layer));
  }
  return layers;
}

}  // namespace

std::vector<UiLayer> LayOutUi(const Scene& scene) {
  std::vector<const Canvas*> canvases;
  for (const auto& root : scene.Roots()) FindCanvases(*root, canvases);
  return LayOutCanvases(std::move(canvases));
}

std::vector<UiLayer> LayOutUi(const Scene& scene, std::span<const Ref<Component>> registered) {
  std::vector<const Canvas*> canvases;
  for (const auto& ref : registered) {
    const auto* canvas = ComponentCast<Canvas>(ref.Get());
    // As the walk finds them: on an object shown in the tree, the first enabled canvas of its object.
    if (!canvas || !canvas->Enabled() || !canvas->Object().ActiveInHierarchy()) continue;
    if (canvas->Object().GetComponent<Canvas>() != canvas || canvas->Object().IsTemplate()) continue;
    canvases.push_back(canvas);
  }
  // Restores tree order first, so that the stable sort in LayOutCanvases settles equal sorting
  // orders just as the full walk does.
  std::sort(canvases.begin(), canvases.end(),
            [&](const Canvas* a, const Canvas* b) { return scene.ComesBefore(a->Object(), b->Object()); });
  return LayOutCanvases(std::move(canvases));
}

CanvasFit FitCanvas(const Canvas& canvas, ScreenSize screen) {
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  // A reference side of zero or less takes the screen's side, a ratio of 1. Otherwise the smaller
  // ratio wins so that the whole canvas fits: 800x600 on 1600x900 gives min(2, 1.5) = 1.5.
  const float refW = canvas.referenceWidth > 0 ? canvas.referenceWidth : w;
  const float refH = canvas.referenceHeight > 0 ? canvas.referenceHeight : h;
  return {std::min(w / refW, h / refH), {w / 2, h / 2}};
}

Rect ShownRect(const UiElement& e, const CanvasFit& fit, ScreenSize screen) {
  const float w = e.rect.Width(), h = e.rect.Height();
  if (!e.fillsScreen || w <= 0 || h <= 0 || fit.scale <= 0) return e.rect;
  const float screenW = static_cast<float>(screen.width) / fit.scale;
  const float screenH = static_cast<float>(screen.height) / fit.scale;
  // The larger ratio covers both sides and lets the other overflow: a 100x50 backdrop over 400x400
  // units gets k = 8 and becomes 800x400.
  const float k = std::max(screenW / w, screenH / h);
  const Vec2 mid = fit.ToCanvas({static_cast<float>(screen.width) / 2, static_cast<float>(screen.height) / 2});
  return {mid.x - w * k / 2, mid.y - h * k / 2, mid.x + w * k / 2, mid.y + h * k / 2};
}

// The result points into layers, so it is valid only while that list lives unchanged.
const UiElement* HitTest(const std::vector<UiLayer>& layers, ScreenSize screen, Vec2 point) {
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    const CanvasFit fit = FitCanvas(*layer->canvas, screen);
    const Vec2 p = fit.ToCanvas(point);
    for (auto e = layer->elements.rbegin(); e != layer->elements.rend(); ++e) {
      // The button field is inherited, so it counts only on the button's own object; otherwise a
      // plain label inside a button would catch the pointer.
      const bool catches = e->image || (e->button && e->button->Owner() == e->object);
      if (catches && ShownRect(*e, fit, screen).Contains(p)) return &*e;
    }
  }
  return nullptr;
}

}  // namespace tarvix::platform
