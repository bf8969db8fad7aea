// Scene binding: everything the controller drives is found by child index in the
// game root, not by name.
#include <string>

#include "controller/tarvix.h"
#include "platform/engine.h"
#include "platform/widgets/key_shortcut.h"
#include "platform/widgets/pointer.h"

namespace tarvix {
namespace {

// Fills the controller's references from the game root's object tree, then fits the camera and
// background picture to the screen. GetReferences follows child-index paths: "2/3/1" is the root's
// child 2, its child 3, then that one's child 1. A miss is logged and leaves a null reference
// while the binding goes on, so later steps test before use. StartUp calls GetReferences first,
// then AddAudioSources, and SetMaterialShaders last, which needs the labels already bound.
// Reordering children in the root silently shifts what these paths find.
platform::SceneObject* At(platform::SceneObject* root, std::string_view path, platform::Log& log) {
  platform::SceneObject* o = root ? root->ChildAt(path) : nullptr;
  if (!o) log.Error("game root has no object at " + std::string(path));
  return o;
}

// A missing object is logged once, by At; the message here is kept for an object that exists but
// lacks the component.
template <class T>
T* ComponentAt(platform::SceneObject* root, std::string_view path, platform::Log& log) {
  platform::SceneObject* o = At(root, path, log);
  T* c = o ? o->GetComponent<T>() : nullptr;
  if (o && !c) log.Error("game root object " + std::string(path) + " has no " + std::string(T::kTypeName));
  return c;
}

}  // namespace

// Meant to run once per controller: a second call would append the tutorial pages again and add
// another raycaster to the camera.
void Tarvix::GetReferences() {
  platform::Engine& engine = GetEngine();
  platform::Log& log = engine.GetLog();
  platform::Camera* camera = engine.MainCamera();
  if (camera) camera->Object().AddComponent<platform::PointerRaycaster>();
  analyticsSetupDone = false;
  audioListener = camera ? camera->Object().GetComponent<platform::AudioListener>() : nullptr;
  TarvixPrefab = &Object();

  // Must precede the lookups below, which start from whatever TarvixPrefab refers to afterwards.
  // Without this step the root is the controller's own object.
  if (mainAssetBundle && !isGooglePlayStoreVersion) BindFromAssetBundle();

  platform::SceneObject* root = TarvixPrefab.Get();
  blockSlots.clear();
  // A missing slot still adds a null entry, so there are three entries and an index keeps meaning
  // the same slot.
  for (const char* path : {"3/0", "3/1", "3/2"}) blockSlots.emplace_back(At(root, path, log));

  scoreText = ComponentAt<platform::TextLabel>(root, "2/0", log);
  finalScoreText = ComponentAt<platform::TextLabel>(root, "2/2/2", log);
  homeScreen = At(root, "2/3", log);
  grid = At(root, "0", log);
  volumeIcon = ComponentAt<platform::Image>(root, "2/3/3", log);
  playButton = ComponentAt<platform::Button>(root, "2/3/1", log);
  homeButton = ComponentAt<platform::Button>(root, "2/2/3", log);
  restartButton = ComponentAt<platform::Button>(root, "2/2/0", log);
  // The same object as volumeIcon: the button carries the icon that shows the sound state.
  soundButton = ComponentAt<platform::Button>(root, "2/3/3", log);
  infoButton = ComponentAt<platform::Button>(root, "2/3/2", log);
  multiplierGameobject = At(root, "2/1", log);
  TarvixCountDigit = ComponentAt<platform::TextLabel>(root, "2/1/0", log);
  TarvixCountDigitShadow = ComponentAt<platform::TextLabel>(root, "2/1/1/0", log);
  tutorialWindow = At(root, "2/4", log);
  // The tutorial window is itself the button, so both fields refer to one object.
  tutorialButton = ComponentAt<platform::Button>(root, "2/4", log);
  // Added after the screens: found by name, so that further additions do not move them.
  platform::SceneObject* ui = root ? root->Child(2) : nullptr;
  platform::SceneObject* panel = gameOverPanel.Get();
  newBestLine = nullptr;
  pauseButton = nullptr;
  // Direct children only, and the last match wins. A null panel skips the loop and ends in the
  // error below.
  for (std::size_t i = 0; panel && i < panel->ChildCount(); ++i) {
    if (panel->Child(i)->Name() == "NewBest") newBestLine = panel->Child(i);
  }
  for (std::size_t i = 0; ui && i < ui->ChildCount(); ++i) {
    if (ui->Child(i)->Name() == "PauseButton") pauseButton = ui->Child(i)->GetComponent<platform::Button>();
  }
  if (!newBestLine.Get()) log.Error("the game-over panel has no NewBest line");
  if (!pauseButton.Get()) log.Error("the play screen has no PauseButton");
  // On a keyboard Escape and P pause, and on the pause screen resume; only one
  // of the two buttons shows at a time.
  for (platform::Button* button : {pauseButton.Get(), resumeButton.Get()}) {
    // An object that already has a shortcut keeps its own keys.
    if (button && !button->Object().GetComponent<platform::KeyShortcut>()) {
      button->Object().AddComponent<platform::KeyShortcut>()->keys = {"Escape", "P"};
    }
  }

  // Appended, not replaced: pages that scene content listed stay in front.
  if (platform::SceneObject* window = tutorialWindow.Get()) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (platform::SceneObject* page = window->Child(i)) tutorialImages.emplace_back(page);
    }
  }
  BgRenderer = ComponentAt<platform::SpriteRenderer>(root, "1", log);
  BgImageScaler();
  SetUpAnalytics();
}

// With a 10 by 20 picture (aspect 0.5), a 1080x1920 screen (0.5625) gives size 10 and a view of
// 11.25 by 20. A 900x2000 screen (0.45) gives size 11.11 and a view of 10 by 22.22. The picture is
// then stretched to fill that view, so its proportions can change.
void Tarvix::BgImageScaler() {
  platform::Engine& engine = GetEngine();
  platform::Camera* camera = engine.MainCamera();
  platform::SpriteRenderer* bg = BgRenderer.Get();
  // Leaves the camera and the picture as they were.
  if (!camera || !bg || !bg->sprite) return;
  camera->Object().SetWorldPosition(cameraPos);
  const platform::ScreenSize screen = engine.Screen();
  const float screenAspect = static_cast<float>(screen.width) / static_cast<float>(screen.height);
  // Measured before the scale is set below, since world bounds follow the object's scale.
  const platform::Rect bounds = bg->WorldBounds();
  const float bgWidth = bounds.Width();
  const float bgHeight = bounds.Height();
  const float bgAspect = bgWidth / bgHeight;
  // A screen wider than the picture shows its full height; a narrower one widens
  // until the picture's full width fits.
  if (screenAspect >= bgAspect) {
    camera->orthographicSize = bgHeight * 0.5f;
  } else {
    camera->orthographicSize = (bgAspect / screenAspect) * bgHeight * 0.5f;
  }
  const float viewHeight = 2.0f * camera->orthographicSize;
  const float viewWidth = viewHeight / static_cast<float>(screen.height) * static_cast<float>(screen.width);
  const platform::Rect own = bg->sprite->Bounds();
  bg->Object().SetLocalScale({viewWidth / own.Width(), viewHeight / own.Height(), 1.0f});
}

// Ten sources let at most ten clips sound together. Their parent is a separate scene object, so
// the game root's child indexes stay unchanged.
void Tarvix::AddAudioSources() {
  platform::Scene& scene = GetEngine().GetScene();
  platform::SceneObject* parent = scene.CreateObject("AudioSourceParent");
  for (int i = 0; i < 10; ++i) {
    platform::SceneObject* o = scene.CreateObject("audioSource" + std::to_string(i));
    audioSources.emplace_back(o->AddComponent<platform::AudioSource>());
    o->SetParent(parent);
  }
}

void Tarvix::SetMaterialShaders() {
  // In this edition the labels keep the shader they came with.
  if (isGooglePlayStoreVersion) return;
  constexpr const char* kDistanceFieldText = "Text/DistanceField";
  for (auto* label : {scoreText.Get(), finalScoreText.Get(), TarvixCountDigit.Get(), TarvixCountDigitShadow.Get()}) {
    if (label) label->shader = kDistanceFieldText;
  }
}

}  // namespace tarvix
