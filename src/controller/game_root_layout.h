// Where the controller finds what it drives: objects of the game root by child
// index ("2/3/1" is child 1 of child 3 of child 2), and the bundle's entries by
// name. The binding and the content check both read these tables, so content
// that a reordered template would bind wrongly is refused before a game runs on it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/widgets/sprite_renderer.h"
#include "platform/widgets/ui.h"

namespace tarvix::game_root {

// One place of the game root: the controller field bound from it, its path,
// and the component the object itself must carry (empty: any object will do).
// A path with two components is listed once for each.
struct Place {
  std::string_view field;
  std::string_view path;
  std::string_view component;
};

inline constexpr std::string_view kAnyObject{};

inline constexpr Place kPlaces[] = {
    {"blockSlots[0]", "3/0", kAnyObject},
    {"blockSlots[1]", "3/1", kAnyObject},
    {"blockSlots[2]", "3/2", kAnyObject},
    {"scoreText", "2/0", platform::TextLabel::kTypeName},
    {"finalScoreText", "2/2/2", platform::TextLabel::kTypeName},
    {"homeScreen", "2/3", kAnyObject},
    {"grid", "0", kAnyObject},
    {"volumeIcon", "2/3/3", platform::Image::kTypeName},
    {"playButton", "2/3/1", platform::Button::kTypeName},
    {"homeButton", "2/2/3", platform::Button::kTypeName},
    {"restartButton", "2/2/0", platform::Button::kTypeName},
    {"soundButton", "2/3/3", platform::Button::kTypeName},
    {"infoButton", "2/3/2", platform::Button::kTypeName},
    {"multiplierGameobject", "2/1", kAnyObject},
    {"TarvixCountDigit", "2/1/0", platform::TextLabel::kTypeName},
    {"TarvixCountDigitShadow", "2/1/1/0", platform::TextLabel::kTypeName},
    {"tutorialWindow", "2/4", kAnyObject},
    {"tutorialButton", "2/4", platform::Button::kTypeName},
    {"BgRenderer", "1", platform::SpriteRenderer::kTypeName},
    // Bound from the bundle's root only; local content supplies its own panel.
    {"gameOverPanel", "2/2", kAnyObject},
    // The layer holding the screens, where the play screen's pause button is found by name.
    {"screens", "2", kAnyObject},
};

// The place of a field, looked up while compiling: a field missing from the
// table, or bound as another component than the table says, does not build.
template <class T = void>
consteval const Place& PlaceOf(std::string_view field) {
  for (const Place& place : kPlaces) {
    if (place.field != field) continue;
    if constexpr (std::is_void_v<T>) {
      if (!place.component.empty()) throw "the table says this place carries a component: bind it as one";
    } else {
      if (place.component != T::kTypeName) throw "the table gives this place another component type";
    }
    return place;
  }
  throw "no such field in game_root::kPlaces";
}

// "2/3/1 (playButton)", for messages.
inline std::string Describe(const Place& place) {
  return std::string(place.path) + " (" + std::string(place.field) + ")";
}

// The game's object template in a bundle is the game's name followed by this.
inline constexpr std::string_view kGameTemplateSuffix = "Game";
inline std::string GameTemplateName(std::string_view gameName) {
  return std::string(gameName) + std::string(kGameTemplateSuffix);
}

// The bundle's entries the binding takes, by name.
inline constexpr std::string_view kCellTemplate = "BaseTile";
inline constexpr int kBlockVariantCount = 15;
// "BlockVariantParent1" to "BlockVariantParent15"; each variant's child 0 is the
// block that takes the drag.
inline std::string BlockVariantName(int number) { return "BlockVariantParent" + std::to_string(number); }
inline constexpr std::array<std::string_view, 5> kColourSprites = {"blue", "green", "purple", "red", "yellow"};
inline constexpr std::string_view kSoundOnSprite = "sound on";
inline constexpr std::string_view kSoundOffSprite = "sound off";
inline constexpr std::string_view kGameValuesText = "TarvixGameValues.json";
inline constexpr std::string_view kGameOverClip = "GameOver";
inline constexpr std::string_view kPickClip = "PickSound";
inline constexpr std::string_view kPlacingClip = "PlacingSound";
inline constexpr std::string_view kIncorrectPlacementClip = "IncorrectPlacement";
inline constexpr std::string_view kRowCompletedClip = "CompletedRow";
inline constexpr std::array kClips = {kGameOverClip, kPickClip, kPlacingClip, kIncorrectPlacementClip,
                                      kRowCompletedClip};

}  // namespace tarvix::game_root
