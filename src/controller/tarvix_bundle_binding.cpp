// Scene binding from the asset bundle: the game root, the block and cell
// templates, the pictures, the sounds and the default game values come from
// the downloaded bundle, and the game's own component types from the verified
// code module.
#include <string>

#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/slot.h"
#include "controller/game_root_layout.h"
#include "controller/tarvix.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/engine.h"
#include "platform/module/code_module.h"
#include "platform/storage/atomic_file.h"
#include "platform/widgets/sprite_renderer.h"

namespace tarvix {
namespace {

template <class T>
void AddUnlessCarried(platform::SceneObject& object) {
  // The bundle's templates may already carry the component with its content
  // values; a second one would handle every drag twice.
  if (!object.GetComponent<T>()) object.AddComponent<T>();
}

}  // namespace

void Tarvix::BindFromAssetBundle() {
  platform::Engine& engine = GetEngine();
  platform::Log& log = engine.GetLog();
  platform::AssetBundle& bundle = *mainAssetBundle;
  std::string error;
  if (!bundle.LoadAssets(engine, &error)) log.Error(error);
  auto templateNamed = [&](const std::string& name) -> platform::SceneObject* {
    if (!bundle.Contains(name, platform::AssetKind::Template)) return nullptr;
    platform::SceneObject* made = bundle.LoadTemplate(engine, name, &error);
    if (!made) log.Error(error);
    return made;
  };
  // A missing entry is an empty reference, never a built-in asset of the same name.
  auto spriteNamed = [&](std::string_view name) {
    return bundle.Contains(name, platform::AssetKind::Sprite) ? engine.Assets().FindSprite(name) : nullptr;
  };
  auto clipNamed = [&](std::string_view name) {
    return bundle.Contains(name, platform::AssetKind::Clip) ? engine.Assets().FindClip(name) : nullptr;
  };

  // The game root, at the top level of the scene. The controller's type is
  // named as the game is, so its template is "TarvixGame".
  if (platform::SceneObject* gameTemplate = templateNamed(game_root::GameTemplateName(kTypeName))) {
    platform::SceneObject* root = engine.GetScene().Instantiate(*gameTemplate);
    TarvixPrefab = root;
    // The same content serves the edition that starts from its own game root,
    // so that root may carry a controller. A second controller would start a
    // second game (and bind a third root): it never starts and goes at the end
    // of the frame, and the pause screen and music it was given, which no
    // binding step supplies, are taken from it.
    if (Tarvix* carried = root->GetComponent<Tarvix>(); carried && carried != this) {
      carried->SetEnabled(false);
      if (!PauseScreenObject.Get()) PauseScreenObject = carried->PauseScreenObject;
      if (!homeFromPauseButton.Get()) homeFromPauseButton = carried->homeFromPauseButton;
      if (!resumeButton.Get()) resumeButton = carried->resumeButton;
      if (!Bgm) Bgm = carried->Bgm;
      engine.GetScene().Destroy(carried);
      instance = this;
      BlockHost::SetCurrent(this);
    }
  } else {
    log.Error("asset bundle has no TarvixGame: the game root stays the controller's own object");
  }

  BlockVariants.clear();
  ColourSprites.clear();
  slotPrefab = templateNamed(std::string(game_root::kCellTemplate));
  for (int i = 1; i <= game_root::kBlockVariantCount; ++i) {
    BlockVariants.emplace_back(templateNamed(game_root::BlockVariantName(i)));
  }
  if (platform::SceneObject* root = TarvixPrefab.Get()) {
    gameOverPanel = root->ChildAt(game_root::PlaceOf("gameOverPanel").path);
  }

  for (std::string_view name : game_root::kColourSprites) ColourSprites.push_back(spriteNamed(name));
  soundOn = spriteNamed(game_root::kSoundOnSprite);
  soundOff = spriteNamed(game_root::kSoundOffSprite);

  localJsonGameValuesText = bundle.Contains(game_root::kGameValuesText, platform::AssetKind::Text)
                                ? engine.Assets().FindText(game_root::kGameValuesText)
                                : nullptr;
  gameOverSFX = clipNamed(game_root::kGameOverClip);
  pickingSFX = clipNamed(game_root::kPickClip);
  placingSFX = clipNamed(game_root::kPlacingClip);
  incorrectPlacementSFX = clipNamed(game_root::kIncorrectPlacementClip);
  rowCompletedSFX = clipNamed(game_root::kRowCompletedClip);

  // The component types: with no module file nothing is looked up or attached.
  if (scriptFilePath.empty() || !platform::FileExists(scriptFilePath)) return;
  assembly = platform::ProcessModules().Load(scriptFilePath, log);
  Slot = assembly ? assembly->FindType("Slot") : nullptr;
  BlockUnit = assembly ? assembly->FindType("BlockUnit") : nullptr;
  BlockParent = assembly ? assembly->FindType("BlockParent") : nullptr;
  if (!BlockParent) log.Info("BlockParent is nul.l");
  // What is attached are the game's own types, whatever the lookups found.
  if (platform::SceneObject* cell = slotPrefab.Get()) AddUnlessCarried<::tarvix::Slot>(*cell);
  for (const ObjectRef& variant : BlockVariants) {
    platform::SceneObject* shape = variant.Get();
    if (!shape) continue;
    if (platform::SceneObject* block = shape->Child(0)) AddUnlessCarried<::tarvix::BlockParent>(*block);
    for (platform::SpriteRenderer* renderer : shape->GetComponentsInChildren<platform::SpriteRenderer>()) {
      if (renderer->Enabled()) AddUnlessCarried<::tarvix::BlockUnit>(renderer->Object());
    }
  }
}

}  // namespace tarvix
