// What the host program does to a running game besides the pointer and key
// events a player makes: find it, keep the player's saved game out of a bot's
// games, refit it to a resized window, start a replay from its recorded
// position, and set up a puzzle's filled cells.
#pragma once

namespace tarvix {

class Tarvix;
struct SavedGameData;

namespace platform {
class Engine;
struct Sprite;
}  // namespace platform

// The running game controller (the one created last, the program's or a code
// module's), or nullptr before it exists or once it is gone.
Tarvix* RunningController(platform::Engine& engine);
// How many game controllers run and how many game roots stand in the scene: a
// start that brought the game up twice shows two of each, overlapping.
struct RunningGames {
  int controllers = 0;
  int roots = 0;
};
RunningGames CountRunningGames(platform::Engine& engine);
// False for a game that is not the player's own: its saved game is neither
// continued nor replaced.
void KeepSavedGame(Tarvix& game, bool keep);
// The camera's view and the background's stretch, again for the screen's shape now.
void RefitToScreen(Tarvix& game);
// A replay's start: the recorded position (when it fits this board) and the
// points a line was worth when it was recorded, then into play as Play goes.
void StartFromPosition(Tarvix& game, const SavedGameData* position);
void SetPointsPerLine(Tarvix& game, int points);
// Occupies the cells of a w x h rectangle with real units of a block colour,
// which clear like any other and go with the blocks when the board is reset.
void FillCells(Tarvix& game, int x, int y, int w, int h, const platform::Sprite* colour);

}  // namespace tarvix
