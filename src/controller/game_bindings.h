// What scene binding finds in the game root and what the board is built from:
// the cells' views, the hand's slots, the labels, screens and buttons the
// controller drives. Filled by the controller's GetReferences and StartGame.
#pragma once

#include <vector>

#include "board/grid_column.h"
#include "platform/core/handle.h"

namespace tarvix {

namespace platform {
class AudioListener;
class Button;
class Image;
class SpriteRenderer;
class TextLabel;
}  // namespace platform

struct Bindings {
  template <class T>
  using Ref = platform::Ref<T>;
  using ObjectRef = platform::ObjectRef;

  std::vector<GridColumn> gameSlots;  // the cells' views, column by column
  std::vector<SlotRef> allSlot;
  std::vector<ObjectRef> blockSlots;  // where the hand's blocks sit
  ObjectRef grid;
  ObjectRef homeScreen;
  ObjectRef tutorialWindow;
  ObjectRef multiplierGameobject;     // the combo's badge
  ObjectRef newBestLine;              // on the game-over panel
  Ref<platform::TextLabel> scoreText;
  Ref<platform::TextLabel> finalScoreText;
  Ref<platform::TextLabel> TarvixCountDigit;
  Ref<platform::TextLabel> TarvixCountDigitShadow;
  Ref<platform::Button> playButton;
  Ref<platform::Button> restartButton;
  Ref<platform::Button> homeButton;
  Ref<platform::Button> soundButton;
  Ref<platform::Button> infoButton;
  Ref<platform::Button> tutorialButton;
  // The play screen's pause button: opens the pause screen as the back key does in play.
  Ref<platform::Button> pauseButton;
  Ref<platform::Image> volumeIcon;
  Ref<platform::SpriteRenderer> BgRenderer;
  Ref<platform::AudioListener> audioListener;
};

}  // namespace tarvix
