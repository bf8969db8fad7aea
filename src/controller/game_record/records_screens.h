// What the player sees of the records: Daily and Statistics on the home screen
// with today's best, the hint button in play, the hints used and "Watch replay"
// on the game-over panel, and the statistics screen with its bar chart of
// scores, its plot of the last games and a button for each best game. Built
// from the content's templates (records_*.json) on the game's own screens.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/widgets/ui.h"

namespace tarvix {
class Tarvix;
}

namespace tarvix::record {

class RecordKeeper;
struct Statistics;

class RecordsScreens {
 public:
  // Puts the templates' widgets on the game's screens and connects their buttons.
  RecordsScreens(Tarvix& game, RecordKeeper& keeper);

  // Every frame: which widgets show and what they read.
  void Update(Tarvix& game);
  // A button of the records by its field name ("dailyButton"); nullptr when none.
  platform::Button* ButtonNamed(std::string_view field) const;
  static const std::vector<std::string_view>& ButtonNames();

  bool StatsOpen() const;
  void OpenStats();
  void CloseStats();

 private:
  void Connect(std::string_view field, std::function<void()> action);
  void FillStats();
  void DrawChart(const Statistics& stats);
  void DrawPlot(const Statistics& stats);

  RecordKeeper& keeper_;
  platform::ObjectRef home_;
  platform::ObjectRef play_;
  platform::ObjectRef over_;
  platform::ObjectRef stats_;
  std::vector<const platform::Sprite*> colours_;
  std::string shownTodayBest_;
  std::string shownHints_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // gone with these screens
};

}  // namespace tarvix::record
