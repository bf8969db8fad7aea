// The content loader: the game's own content loads whole, and a bad description
// fails with the file and the place named instead of half-loading.
#include <gtest/gtest.h>

#include <cmath>

#include "board/block_parent.h"
#include "board/block_unit.h"
#include "controller/tarvix.h"
#include "platform/content/content_loader.h"
#include "platform/content/engine_components.h"
#include "../test_engine.h"

namespace tarvix {
namespace {

struct ContentTest : ::testing::Test {
  test::TestEngine t;
  void SetUp() override {
    platform::RegisterEngineComponents(t.engine.Registry());
    RegisterGameComponents(t.engine.Registry());
  }
};

TEST_F(ContentTest, GameContentLoadsWithTheTreeTheControllerBinds) {
  const platform::ContentLoadResult result = platform::LoadContentFolder(t.engine, TARVIX_ASSET_DIR);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.scene, (std::vector<std::string>{"MainCamera", "TarvixGame"}));

  const platform::SceneObject* root = t.engine.Assets().FindTemplate("TarvixGame");
  ASSERT_NE(root, nullptr);
  const auto* controller = root->GetComponent<Tarvix>();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->BlockVariants.size(), 15u);
  EXPECT_EQ(controller->ColourSprites.size(), 5u);
  EXPECT_NE(controller->localJsonGameValuesText, nullptr);
  // References into the same tree resolve to that tree's objects.
  EXPECT_EQ(controller->gameOverPanel.Get(), root->ChildAt("2/2"));
  EXPECT_EQ(controller->PauseScreen().Get(), root->ChildAt("2/5"));

  struct Expect {
    const char* path;
    bool active;
  };
  for (const Expect& e : {Expect{"0", true}, Expect{"1", true}, Expect{"2/0", true}, Expect{"2/1", false},
                          Expect{"2/1/0", true}, Expect{"2/1/1/0", true}, Expect{"2/2", false}, Expect{"2/2/0", true},
                          Expect{"2/2/2", true}, Expect{"2/2/3", true}, Expect{"2/3", true}, Expect{"2/3/1", true},
                          Expect{"2/3/2", true}, Expect{"2/3/3", true}, Expect{"2/4", false}, Expect{"2/4/0", true},
                          Expect{"2/4/1", false}, Expect{"2/4/2", false}, Expect{"2/5", false}, Expect{"3/0", true},
                          Expect{"3/1", true}, Expect{"3/2", true}}) {
    const platform::SceneObject* o = root->ChildAt(e.path);
    ASSERT_NE(o, nullptr) << e.path;
    EXPECT_EQ(o->ActiveSelf(), e.active) << e.path;
  }

  // Every block template: the block on child 0, a unit on its own position, whole-number offsets.
  for (const auto& variant : controller->BlockVariants) {
    const platform::SceneObject* holder = variant.Get();
    ASSERT_NE(holder, nullptr);
    const platform::SceneObject* block = holder->Child(0);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->GetComponent<BlockParent>(), nullptr) << holder->Name();
    bool unitOnOwnPosition = false;
    for (const auto* unit : block->GetComponentsInChildren<BlockUnit>()) {
      const platform::Vec3 p = unit->Object().WorldPosition() - block->WorldPosition();
      const platform::Vec3 s = block->WorldScale();
      const float x = p.x / s.x, y = p.y / s.y;
      EXPECT_FLOAT_EQ(x, std::round(x)) << holder->Name();
      EXPECT_FLOAT_EQ(y, std::round(y)) << holder->Name();
      unitOnOwnPosition = unitOnOwnPosition || (std::round(x) == 0 && std::round(y) == 0);
    }
    EXPECT_TRUE(unitOnOwnPosition) << holder->Name();
  }
}

TEST_F(ContentTest, BadDescriptionsFailWithTheirPlaceNamed) {
  struct Case {
    const char* description;
    const char* mentions;
  };
  const Case cases[] = {
      {R"({"name": "A", "components": [{"type": "NoSuchType"}]})", "unknown component type \"NoSuchType\""},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "sortingOrdr": 1}]})", "unknown field \"sortingOrdr\""},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "sortingOrder": "high"}]})", "expected a number"},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "sprite": {"sprite": "none"}}]})", "no sprite named"},
      {R"({"name": "A", "components": [{"type": "Tarvix", "gameOverPanel": {"object": "0/4"}}]})", "no object at path"},
      {R"({"name": "A", "children": [{"name": "B"}],
           "components": [{"type": "Tarvix", "playButton": {"object": "0", "component": "Button"}}]})", "unknown field"},
      {R"({"name": "A", "children": [{"name": "B"}],
           "components": [{"type": "Tarvix", "resumeButton": {"object": "0", "component": "Button"}}]})", "no Button"},
      {R"({"name": "A", "position": [1]})", "expected [x, y]"},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "colour": "#12345"}]})", "colour"},
      {R"([1, 2])", "expected an object description"},
      {R"({"name": )", "not valid JSON"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::size_t before = t.GetScene().Templates().size();
    EXPECT_EQ(platform::LoadTemplate(t.engine, c.description, "test.json", &error), nullptr) << c.description;
    EXPECT_NE(error.find("test.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << "error was: " << error;
    EXPECT_EQ(t.GetScene().Templates().size(), before) << "a failed load leaves no half-built template";
  }
}

TEST_F(ContentTest, ReferencesInsideATemplateFollowItsInstances) {
  std::string error;
  platform::SceneObject* tmpl = platform::LoadTemplate(t.engine, R"({
    "name": "Root",
    "components": [{"type": "Tarvix", "PauseScreenObject": {"object": "1"},
                    "resumeButton": {"object": "1/0", "component": "Button"}}],
    "children": [{"name": "Other"}, {"name": "Pause", "active": false,
                  "children": [{"name": "Resume", "components": [{"type": "Button"}]}]}]})",
                                                       "inline", &error);
  ASSERT_NE(tmpl, nullptr) << error;
  platform::SceneObject* a = t.GetScene().Instantiate(*tmpl);
  platform::SceneObject* b = t.GetScene().Instantiate(*tmpl);
  for (platform::SceneObject* copy : {a, b}) {
    const auto* controller = copy->GetComponent<Tarvix>();
    EXPECT_EQ(controller->PauseScreen().Get(), copy->ChildAt("1"));
    EXPECT_EQ(controller->ResumeButton().Get(), copy->ChildAt("1/0")->GetComponent<platform::Button>());
  }
}

}  // namespace
}  // namespace tarvix
