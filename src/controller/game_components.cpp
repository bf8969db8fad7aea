// Registers the game's component types with the fields scene content may set.
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/slot.h"
#include "controller/game_components.h"
#include "controller/tarvix.h"
#include "platform/content/field_binding.h"

namespace tarvix {

// Ties each string that scene content uses to a member pointer, so the strings are part of the
// content format: a member can be renamed freely, but changing its string breaks templates that
// set it. The bundle check registers through this same function in its scratch engine, so a type
// or field added here is accepted there too.
void RegisterGameComponents(platform::ComponentRegistry& registry) {
  using platform::RegisterType;
  // No fields for these two: their state is set at run time, and content that names one is
  // refused.
  RegisterType<tarvix::Slot>(registry);
  RegisterType<tarvix::BlockUnit>(registry);
  RegisterType<tarvix::BlockParent>(registry)
      .Field("startScale", &tarvix::BlockParent::startScale)
      .Field("scaleDuration", &tarvix::BlockParent::scaleDuration)
      .Field("yPosOffset", &tarvix::BlockParent::yPosOffset);
  // Run-time state such as the bindings, the session and the points per line is left out, so a
  // template cannot preset it.
  RegisterType<Tarvix>(registry)
      .Field("gridSize", &Tarvix::gridSize)
      .Field("slotPrefab", &Tarvix::slotPrefab)
      .Field("BlockVariants", &Tarvix::BlockVariants)
      .Field("gameOverPanel", &Tarvix::gameOverPanel)
      .Field("ColourSprites", &Tarvix::ColourSprites)
      .Field("cameraPos", &Tarvix::cameraPos)
      .Field("soundOn", &Tarvix::soundOn)
      .Field("soundOff", &Tarvix::soundOff)
      .Field("localJsonGameValuesText", &Tarvix::localJsonGameValuesText)
      .Field("gameOverSFX", &Tarvix::gameOverSFX)
      .Field("Bgm", &Tarvix::Bgm)
      .Field("pickingSFX", &Tarvix::pickingSFX)
      .Field("placingSFX", &Tarvix::placingSFX)
      .Field("incorrectPlacementSFX", &Tarvix::incorrectPlacementSFX)
      .Field("rowCompletedSFX", &Tarvix::rowCompletedSFX)
      .Field("horizontalResolution", &Tarvix::horizontalResolution)
      .Field("tutorialImages", &Tarvix::tutorialImages)
      .Field("PauseScreenObject", &Tarvix::PauseScreenObject)
      .Field("homeFromPauseButton", &Tarvix::homeFromPauseButton)
      .Field("resumeButton", &Tarvix::resumeButton)
      .Field("volumeStatus", &Tarvix::volumeStatus)
      .Field("deathAdInterval", &Tarvix::deathAdInterval)
      .Field("homeBestScoreText", &Tarvix::homeBestScoreText)
      .Field("finalBestScoreText", &Tarvix::finalBestScoreText);
}

}  // namespace tarvix
