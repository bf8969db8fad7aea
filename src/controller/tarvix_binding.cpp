// Scene binding: everything the controller drives is found by child index in the
// game root, not by name.
#include <string>

#include "controller/game_root_layout.h"
#include "controller/tarvix.h"
#include "platform/engine.h"
#include "platform/widgets/key_shortcut.h"
#include "platform/widgets/pointer.h"

namespace tarvix {
namespace {

using game_root::PlaceOf;

// Messages name the root, which is the game's template, and the field the place was meant for.
std::string InRoot(const platform::SceneObject* root) {
  // A null root still yields readable text, so the helpers below can report a miss when there is
  // no game root at all.
  return root ? " in \"" + root->Name() + "\"" : std::string(" (no game root)");
}

// Follows a place's child-index path from the root. A miss is logged and returned as nullptr
// instead of stopping the binding, so one misplaced object leaves one empty field and the rest
// still bind.
platform::SceneObject* At(platform::SceneObject* root, const game_root::Place& place, platform::Log& log) {
  platform::SceneObject* o = root ? root->ChildAt(place.path) : nullptr;
  if (!o) log.Error("game root has no object at " + game_root::Describe(place) + InRoot(root));
  return o;
}

// Finds the object through At and then takes its component of type T; nullptr when either is
// absent.
template <class T>
T* ComponentAt(platform::SceneObject* root, const game_root::Place& place, platform::Log& log) {
  platform::SceneObject* o = At(root, place, log);
  T* c = o ? o->GetComponent<T>() : nullptr;
  // At has already logged a missing object, so only an object lacking the component is reported
  // here: one miss, one message.
  if (o && !c) {
    log.Error("game root object " + game_root::Describe(place) + " has no " + std::string(T::kTypeName) + InRoot(root));
  }
  return c;
}

}  // namespace

// Fills the controller's references in dependency order: the root is settled first, then the
// fields are looked up under it, and the background is scaled once its renderer is bound.
void Tarvix::GetReferences() {
  platform::Engine& engine = GetEngine();
  platform::Log& log = engine.GetLog();
  platform::Camera* camera = engine.MainCamera();
  if (camera) camera->Object().AddComponent<platform::PointerRaycaster>();
  analyticsSetupDone = false;
  audioListener = camera ? camera->Object().GetComponent<platform::AudioListener>() : nullptr;
  // The controller's own object is the default root; BindFromAssetBundle replaces it when the
  // bundle supplies a game template.
  TarvixPrefab = &Object();

  if (mainAssetBundle && !isGooglePlayStoreVersion) BindFromAssetBundle();

  // Read only after the bundle step, which may have changed the root; taken earlier, every lookup
  // below would search the wrong tree.
  platform::SceneObject* root = TarvixPrefab.Get();
  blockSlots.clear();
  for (const game_root::Place& slot : {PlaceOf("blockSlots[0]"), PlaceOf("blockSlots[1]"), PlaceOf("blockSlots[2]")}) {
    // A missing slot is still added, as an empty reference, so the list keeps three entries and
    // BlockSpawner's index k keeps meaning the same place on the shelf.
    blockSlots.emplace_back(At(root, slot, log));
  }

  using platform::Button;
  using platform::TextLabel;
  scoreText = ComponentAt<TextLabel>(root, PlaceOf<TextLabel>("scoreText"), log);
  finalScoreText = ComponentAt<TextLabel>(root, PlaceOf<TextLabel>("finalScoreText"), log);
  homeScreen = At(root, PlaceOf("homeScreen"), log);
  grid = At(root, PlaceOf("grid"), log);
  volumeIcon = ComponentAt<platform::Image>(root, PlaceOf<platform::Image>("volumeIcon"), log);
  playButton = ComponentAt<Button>(root, PlaceOf<Button>("playButton"), log);
  homeButton = ComponentAt<Button>(root, PlaceOf<Button>("homeButton"), log);
  restartButton = ComponentAt<Button>(root, PlaceOf<Button>("restartButton"), log);
  soundButton = ComponentAt<Button>(root, PlaceOf<Button>("soundButton"), log);
  infoButton = ComponentAt<Button>(root, PlaceOf<Button>("infoButton"), log);
  multiplierGameobject = At(root, PlaceOf("multiplierGameobject"), log);
  TarvixCountDigit = ComponentAt<TextLabel>(root, PlaceOf<TextLabel>("TarvixCountDigit"), log);
  TarvixCountDigitShadow = ComponentAt<TextLabel>(root, PlaceOf<TextLabel>("TarvixCountDigitShadow"), log);
  tutorialWindow = At(root, PlaceOf("tutorialWindow"), log);
  tutorialButton = ComponentAt<Button>(root, PlaceOf<Button>("tutorialButton"), log);
  // Added after the screens: found by name, so that further additions do not move them.
  platform::SceneObject* ui = root ? root->ChildAt(PlaceOf("screens").path) : nullptr;
  platform::SceneObject* panel = gameOverPanel.Get();
  // Both are cleared first, so that a failed search leaves an empty reference rather than one from
  // an earlier binding.
  newBestLine = nullptr;
  pauseButton = nullptr;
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
    // A button that already carries a shortcut keeps its own keys and gets no second component.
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
  BgRenderer = ComponentAt<platform::SpriteRenderer>(root, PlaceOf<platform::SpriteRenderer>("BgRenderer"), log);
  // Needs BgRenderer from the line above; without it the scaler returns at once.
  BgImageScaler();
  SetUpAnalytics();
}

// Sizes the camera's view from the background picture and the screen's shape, then stretches the
// picture to fill that view exactly.
void Tarvix::BgImageScaler() {
  platform::Engine& engine = GetEngine();
  platform::Camera* camera = engine.MainCamera();
  platform::SpriteRenderer* bg = BgRenderer.Get();
  // Without a camera or a picture nothing changes, not even the camera's position.
  if (!camera || !bg || !bg->sprite) return;
  camera->Object().SetWorldPosition(cameraPos);
  const platform::ScreenSize screen = engine.Screen();
  const float screenAspect = static_cast<float>(screen.width) / static_cast<float>(screen.height);
  // Measured before the picture is rescaled below, since the view size is derived from these
  // bounds.
  const platform::Rect bounds = bg->WorldBounds();
  const float bgWidth = bounds.Width();
  const float bgHeight = bounds.Height();
  const float bgAspect = bgWidth / bgHeight;
  // A screen wider than the picture shows its full height; a narrower one widens
  // until the picture's full width fits.
  if (screenAspect >= bgAspect) {
    camera->orthographicSize = bgHeight * 0.5f;
  } else {
    // For a picture 20 by 10 units on a square screen, the aspects are 2 and 1, so the half-height
    // is 2 * 10 * 0.5 = 10 and the view is 20 by 20, as wide as the picture.
    camera->orthographicSize = (bgAspect / screenAspect) * bgHeight * 0.5f;
  }
  const float viewHeight = 2.0f * camera->orthographicSize;
  const float viewWidth = viewHeight / static_cast<float>(screen.height) * static_cast<float>(screen.width);
  const platform::Rect own = bg->sprite->Bounds();
  // Each axis is scaled separately, so the proportions may change: in the 20 by 10 example, a
  // sprite of that same size gets scale 1 across and 2 up.
  bg->Object().SetLocalScale({viewWidth / own.Width(), viewHeight / own.Height(), 1.0f});
}

// Builds the pool of ten sources that effects share, grouped under one parent object. Sources are
// appended, so a second call would add ten more.
void Tarvix::AddAudioSources() {
  platform::Scene& scene = GetEngine().GetScene();
  platform::SceneObject* parent = scene.CreateObject("AudioSourceParent");
  for (int i = 0; i < 10; ++i) {
    platform::SceneObject* o = scene.CreateObject("audioSource" + std::to_string(i));
    audioSources.emplace_back(o->AddComponent<platform::AudioSource>());
    o->SetParent(parent);
  }
}

// Works on labels that GetReferences has bound, so it has to run after it; unbound labels are
// skipped.
void Tarvix::SetMaterialShaders() {
  if (isGooglePlayStoreVersion) return;
  constexpr const char* kDistanceFieldText = "Text/DistanceField";
  for (auto* label : {scoreText.Get(), finalScoreText.Get(), TarvixCountDigit.Get(), TarvixCountDigitShadow.Get()}) {
    if (label) label->shader = kDistanceFieldText;
  }
}

}  // namespace tarvix
