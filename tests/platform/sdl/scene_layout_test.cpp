// What a frame shows and where the pointer lands, worked out from the scene:
// world sprites in draw order, widgets laid out in canvas units, the canvas
// fitted to the window, and the topmost widget under a point.
#include "platform/widgets/scene_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_engine.h"
#include "platform/core/scene.h"
#include "platform/widgets/shader_registry.h"
#include "platform/widgets/sprite_renderer.h"
#include "platform/widgets/ui.h"

namespace tarvix {
namespace {

using platform::Rect;
using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;
using test::TestEngine;

SceneObject* Make(TestEngine& te, const char* name, SceneObject* parent, Vec3 position = {}, Vec3 scale = Vec3::One()) {
  SceneObject* o = te.GetScene().CreateObject(name, parent);
  o->SetLocalPosition(position);
  o->SetLocalScale(scale);
  return o;
}

// The tiny scale is there to be noticed: if the layout applied it, a rect 100 units wide would
// come out 1 unit wide.
SceneObject* MakeCanvas(TestEngine& te, int order, Vec3 position = {}) {
  SceneObject* o = Make(te, "canvas", nullptr, position, {0.01f, 0.01f, 1});  // its own placement does not count
  o->AddComponent<platform::Canvas>()->sortingOrder = order;
  return o;
}

void Widget(SceneObject* o, Vec2 size) { o->AddComponent<platform::UiRect>()->size = size; }

// The result points into the given layers, so they must outlive it and must not be a temporary. It
// is null when the object has no element, as with hidden objects.
const platform::UiElement* Find(const std::vector<platform::UiLayer>& layers, const SceneObject* o) {
  for (const auto& layer : layers) {
    for (const auto& e : layer.elements) {
      if (e.object == o) return &e;
    }
  }
  return nullptr;
}

struct Placement {
  Vec3 position;
  Vec3 scale;
};

struct RectCase {
  const char* name;
  std::vector<Placement> chain;  // below the canvas, outermost first; the last has a 100 x 40 rect
  Rect expected;
};

TEST(SceneLayoutTest, WidgetRectsFollowParentPositionsAndScalesUpToTheCanvas) {
  const Vec3 one = Vec3::One();
  // Offsets are multiplied by the parent's scale, and so are sizes. Under the scaled parent the
  // centre is 100 + 2 * 10 = 120 across and 3 * 10 = 30 up, and the half size is 50 * 2 = 100 by
  // 20 * 3 = 60, which gives 20 to 220 and -30 to 90.
  const RectCase cases[] = {
      {"at the centre", {{{0, 0, 0}, one}}, {-50, -20, 50, 20}},
      {"offset", {{{300, -500, 0}, one}}, {250, -520, 350, -480}},
      {"under a moved parent", {{{100, 100, 0}, one}, {{-20, 10, 0}, one}}, {30, 90, 130, 130}},
      {"under a scaled parent", {{{100, 0, 0}, {2, 3, 1}}, {{10, 10, 0}, one}}, {20, -30, 220, 90}},
      {"scaled itself", {{{0, 0, 0}, {0.5f, 2, 1}}}, {-25, -40, 25, 40}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine te;
    // The far-off position would show up in every expected rect if the canvas's own position were
    // added.
    SceneObject* parent = MakeCanvas(te, 0, {999, 999, 0});
    // Each link becomes the parent of the next, so after the loop the variable holds the innermost
    // object, the one that gets the rect.
    for (const Placement& p : c.chain) parent = Make(te, "link", parent, p.position, p.scale);
    Widget(parent, {100, 40});
    const auto layers = platform::LayOutUi(te.GetScene());
    const platform::UiElement* e = Find(layers, parent);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->rect.xMin, c.expected.xMin);
    EXPECT_FLOAT_EQ(e->rect.yMin, c.expected.yMin);
    EXPECT_FLOAT_EQ(e->rect.xMax, c.expected.xMax);
    EXPECT_FLOAT_EQ(e->rect.yMax, c.expected.yMax);
  }
}

TEST(SceneLayoutTest, LayersGoByCanvasOrderAndSkipWhatIsHiddenOrDisabled) {
  TestEngine te;
  // The canvas with the higher order is created first, so a layout that merely kept the order of
  // creation would fail.
  SceneObject* top = MakeCanvas(te, 200);
  SceneObject* bottom = MakeCanvas(te, 10);
  SceneObject* group = Make(te, "group", bottom);
  group->AddComponent<platform::CanvasGroup>()->alpha = 0.5f;
  SceneObject* inner = Make(te, "inner", group);
  // Group alphas multiply down the tree: 0.5 * 0.5 = 0.25 for this object.
  inner->AddComponent<platform::CanvasGroup>()->alpha = 0.5f;
  inner->AddComponent<platform::Image>();
  SceneObject* hidden = Make(te, "hidden", bottom);
  hidden->SetActive(false);
  // This object is active itself. It must be missing from the layer only because its parent is
  // hidden.
  Make(te, "under hidden", hidden);
  SceneObject* off = Make(te, "disabled image", top);
  off->AddComponent<platform::Image>()->SetEnabled(false);

  const auto layers = platform::LayOutUi(te.GetScene());
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(&layers[0].canvas->Object(), bottom);
  EXPECT_EQ(&layers[1].canvas->Object(), top);
  std::vector<std::string> names;
  for (const auto& e : layers[0].elements) names.push_back(e.object->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"group", "inner"}));
  EXPECT_FLOAT_EQ(Find(layers, inner)->alpha, 0.25f);
  // Disabling a component is not hiding the object: the element is still listed, but carries no
  // image to draw.
  ASSERT_NE(Find(layers, off), nullptr);
  EXPECT_EQ(Find(layers, off)->image, nullptr);
}

TEST(SceneLayoutTest, WorldSpritesAreThoseOutsideCanvasesInSortingThenTreeOrder) {
  TestEngine te;
  platform::Sprite sprite;
  // All renderers share the one local sprite, which therefore has to be declared before them and
  // live through the whole test.
  auto add = [&](const char* name, SceneObject* parent, int order) {
    SceneObject* o = Make(te, name, parent);
    auto* r = o->AddComponent<platform::SpriteRenderer>();
    r->sprite = &sprite;
    r->sortingOrder = order;
    return o;
  };
  SceneObject* a = add("a", nullptr, 5);
  // A child with a lower order than its parent must come before it, so sorting order outranks the
  // tree.
  add("b", a, -1);
  add("c", nullptr, 5);
  // With -100 this sprite would lead the list if those under a canvas were counted.
  add("in canvas", MakeCanvas(te, 0), -100);
  add("hidden", nullptr, 0)->SetActive(false);
  add("no sprite", nullptr, 0)->GetComponent<platform::SpriteRenderer>()->sprite = nullptr;
  add("d", nullptr, 0);

  std::vector<std::string> names;
  for (const auto* r : platform::WorldSprites(te.GetScene())) names.push_back(r->Object().Name());
  // The orders are b -1, d 0, a 5 and c 5. The tie between a and c is settled by their place in
  // the tree.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "a", "c"}));
}

TEST(SceneLayoutTest, TheCanvasFitsTheWindowKeepingItsShape) {
  struct Case {
    platform::ScreenSize screen;
    float scale;
  };
  // The scale is the smaller of width / 1080 and height / 1920. For 600 x 900 these are 0.556 and
  // 0.469, so the height decides and the sides are left with spare room.
  const Case cases[] = {
      {{540, 960}, 0.5f}, {{1080, 1920}, 1.0f}, {{600, 900}, 0.46875f}, {{1000, 1000}, 1000.0f / 1920}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
    platform::Canvas canvas;
    const platform::CanvasFit fit = platform::FitCanvas(canvas, c.screen);
    EXPECT_FLOAT_EQ(fit.scale, c.scale);
    // (540, 960) is the canvas's top right corner, half its size away from the centre. It has to
    // stay inside the window and reach at least one edge, which rules out a scale that is too
    // large or too small.
    const Vec2 corner = fit.ToScreen({540, 960});
    EXPECT_LE(corner.x, float(c.screen.width) + 0.01f);
    EXPECT_LE(corner.y, float(c.screen.height) + 0.01f);
    EXPECT_TRUE(std::abs(corner.x - float(c.screen.width)) < 0.01f ||
                std::abs(corner.y - float(c.screen.height)) < 0.01f)
        << "touches the window on one side";
    // Pointer positions go the other way, so ToCanvas must undo ToScreen; the tolerance allows for
    // float rounding.
    const Vec2 back = fit.ToCanvas(fit.ToScreen({-123, 456}));
    EXPECT_NEAR(back.x, -123, 1e-3);
    EXPECT_NEAR(back.y, 456, 1e-3);
  }
}

TEST(SceneLayoutTest, ThePointerLandsOnTheTopmostImageOrButton) {
  TestEngine te;
  // Screen 1080 x 1920: canvas units are pixels, (0, 0) at the centre.
  SceneObject* low = MakeCanvas(te, 100);
  SceneObject* panel = Make(te, "panel", low);
  Widget(panel, {1080, 1920});
  panel->AddComponent<platform::Image>();
  // The button has no image of its own. A press lands on the face, its child, and the hit must
  // still report the button found further up.
  SceneObject* button = Make(te, "button", panel, {0, -100, 0});
  Widget(button, {400, 100});
  auto* click = button->AddComponent<platform::Button>();
  SceneObject* face = Make(te, "face", button);
  Widget(face, {400, 100});
  face->AddComponent<platform::Image>();
  SceneObject* caption = Make(te, "caption", low, {0, 500, 0});
  Widget(caption, {400, 100});
  caption->AddComponent<platform::TextLabel>();
  SceneObject* high = MakeCanvas(te, 300);
  SceneObject* popup = Make(te, "popup", high, {0, 500, 0});
  Widget(popup, {200, 50});
  popup->AddComponent<platform::Image>();

  struct Case {
    const char* name;
    Vec2 screen;  // origin bottom-left
    const SceneObject* object;
    platform::Button* button;
  };
  // Relative to the centre, the third point is (150, 520): inside the caption, which reaches 200
  // to each side, but outside the popup, which reaches only 100. The last point, (0, 500), lies in
  // the popup, the caption and the panel, and the canvas with the higher order wins.
  const Case cases[] = {
      {"a button's own image", {540 + 150, 960 - 100}, face, click},
      {"the panel around it", {540 + 250, 960 - 100}, panel, nullptr},
      {"text does not catch, the panel under it does", {540 + 150, 960 + 520}, panel, nullptr},
      {"the higher canvas first", {540, 960 + 500}, popup, nullptr},
  };
  const auto layers = platform::LayOutUi(te.GetScene());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::UiElement* hit = platform::HitTest(layers, {1080, 1920}, c.screen);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object->Name(), c.object->Name());
    EXPECT_EQ(hit->button, c.button);
  }
  // Hiding the panel takes the button and its face along. The scene has to be laid out again,
  // because the earlier layers still describe it as it was.
  panel->SetActive(false);
  EXPECT_EQ(platform::HitTest(platform::LayOutUi(te.GetScene()), {1080, 1920}, {540 + 250, 960 - 100}), nullptr)
      << "nothing shown there: the world gets the press";
}

TEST(SceneLayoutTest, ABackdropCoversAnyScreenKeepingItsShape) {
  TestEngine te;
  SceneObject* canvas = MakeCanvas(te, 100);
  SceneObject* backdrop = Make(te, "backdrop", canvas);
  Widget(backdrop, {1080, 1920});
  backdrop->GetComponent<platform::UiRect>()->fillsScreen = true;
  backdrop->AddComponent<platform::Image>();
  SceneObject* button = Make(te, "button", backdrop, {0, -100, 0});
  Widget(button, {400, 100});
  button->AddComponent<platform::Image>();
  // One layout serves all the screens, since it is in canvas units; the window comes in later
  // through the fit and ShownRect.
  const auto layers = platform::LayOutUi(te.GetScene());

  struct Case {
    const char* name;
    platform::ScreenSize screen;
  };
  const Case cases[] = {
      {"the reference shape", {1080, 1920}},
      {"a 20:9 phone", {1080, 2400}},
      {"a landscape window", {1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::CanvasFit fit = platform::FitCanvas(*canvas->GetComponent<platform::Canvas>(), c.screen);
    // On 1080 x 2400 the fit's scale is 1, so the backdrop must grow by 2400 / 1920 = 1.25 to 1350
    // x 2400, running past the window at the sides. In the landscape window it is the width that
    // has to be filled.
    const Rect shown = platform::ShownRect(*Find(layers, backdrop), fit, c.screen);
    const Vec2 lo = fit.ToScreen({shown.xMin, shown.yMin});
    const Vec2 hi = fit.ToScreen({shown.xMax, shown.yMax});
    EXPECT_LE(lo.x, 0.01f);
    EXPECT_LE(lo.y, 0.01f);
    EXPECT_GE(hi.x, float(c.screen.width) - 0.01f);
    EXPECT_GE(hi.y, float(c.screen.height) - 0.01f);
    EXPECT_NEAR(shown.Width() / shown.Height(), 1080.0f / 1920.0f, 1e-4f) << "not stretched";
    EXPECT_TRUE(std::abs(lo.x) < 0.01f || std::abs(lo.y) < 0.01f) << "no bigger than covering needs";
    // The corners of the screen, outside the reference area on a 20:9 phone, are the backdrop's.
    for (const Vec2 corner : {Vec2{1, 1}, Vec2{float(c.screen.width) - 1, float(c.screen.height) - 1}}) {
      // The hit test must use the grown rect too, or presses near the edges of a tall screen would
      // fall through the backdrop.
      const platform::UiElement* hit = platform::HitTest(layers, c.screen, corner);
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->object, backdrop);
    }
    // Its children stay where the canvas puts them.
    const Rect child = platform::ShownRect(*Find(layers, button), fit, c.screen);
    // Centre -100 less half the height of 100 gives -150. The backdrop's growth must not reach its
    // children, or the button would be 500 wide on the tall phone.
    EXPECT_FLOAT_EQ(child.yMin, -150.0f);
    EXPECT_FLOAT_EQ(child.Width(), 400.0f);
  }
}

TEST(ShaderRegistryTest, LabelsGetTheModeTheyNameOrTheDefault) {
  platform::ShaderRegistry shaders;
  const platform::TextRenderMode& field = shaders.ForText("Text/DistanceField");
  EXPECT_EQ(field.name, "Text/DistanceField");
  EXPECT_GT(field.outline, 0.0f);
  EXPECT_TRUE(field.exactPixels);
  // An empty name and an unknown one both fall back to the default mode, which has no outline.
  for (const char* name : {"", "No/Such/Shader"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shaders.ForText(name).name, platform::ShaderRegistry::kDefaultText);
    EXPECT_EQ(shaders.ForText(name).outline, 0.0f);
  }
  // Registering a name that already exists replaces its mode, so this has to come after the checks
  // on the built-in values.
  shaders.Register({"Text/DistanceField", 0.2f, 0xff0000ffu, false});
  EXPECT_FLOAT_EQ(shaders.ForText("Text/DistanceField").outline, 0.2f);
  shaders.Register({"Text/Glow", 0.1f, 0xffffffffu, true});
  EXPECT_EQ(shaders.ForText("Text/Glow").outlineColour, 0xffffffffu);
}

}  // namespace
}  // namespace tarvix
