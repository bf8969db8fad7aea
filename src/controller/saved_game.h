// The game in progress, kept across runs: the board's cells with their colours,
// the hand, the score and the counters, written after every drop has settled
// and when the application is paused, offered as "Continue" on the next start.
// Every read and write of the board and the hand for it happens in saved_game.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"

namespace tarvix {

class Tarvix;

namespace platform {
class Button;
class TextLabel;
}  // namespace platform

inline constexpr int kSavedGameVersion = 1;

// One occupied cell and the colour drawn there (a colour sprite's name).
struct SavedCell {
  int x = 0;
  int y = 0;
  std::string colour;
  bool operator==(const SavedCell&) const = default;
};

// One block of the hand: its template's name, its colour's name, whether it has landed.
struct SavedHandBlock {
  std::string variant;
  std::string colour;
  bool placed = false;
  bool operator==(const SavedHandBlock&) const = default;
};

// A position of the game: what a saved game holds.
struct SavedGameData {
  std::vector<SavedCell> cells;      // column by column, each from row 0 up
  std::vector<SavedHandBlock> hand;  // index = block slot
  int score = 0;
  int numberOfBlocksPlaced = 0;
  // Seconds since the game began, at the save. The clock of one launch means
  // nothing in the next, so the start time travels as this age.
  int playedSeconds = 0;

  // The same board, hand and counters; the age is left out, so that time alone
  // never makes a position worth writing again.
  bool SamePosition(const SavedGameData& other) const {
    return cells == other.cells && hand == other.hand && score == other.score &&
           numberOfBlocksPlaced == other.numberOfBlocksPlaced;
  }
};

// The document: {"version": 1, "cells": [...], "hand": [...], "score", "numberOfBlocksPlaced", "playedSeconds"}.
std::string WriteSavedGame(const SavedGameData& data);
// Reads a document without knowing the content: nullopt, with the reason, when
// it is not JSON, has another version, a field of the wrong kind, cells off the
// board or twice, a hand that is not three blocks or that is all placed.
std::optional<SavedGameData> ReadSavedGame(std::string_view text, std::string& reason);

// What the state dump shows of the saved game on disk.
struct SavedGameSummary {
  bool exists = false;
  std::optional<int> score;  // when the file reads back
};

// Keeps the controller's game on disk. The controller calls it from its
// start-up, its every-frame check, its pause handler and its screen handlers.
class SavedGameKeeper {
 public:
  // Bound from the home screen by name (children appended there by others
  // would shift an index): shown beside Play while a saved game can be continued.
  platform::Ref<platform::Button> newGameButton;
  // Off for a game that is not the player's own (the autoplay bot): nothing is
  // offered, written or deleted, so the player's saved game stays as it was.
  bool enabled = true;

  // After the buttons are bound: finds the New game button and connects it.
  void Bind(Tarvix& game);
  // Every frame: decides once the first board is built, saves a settled
  // changed position during play, deletes the saved game once a game is over.
  void EveryFrame(Tarvix& game);
  // The application is paused (or its window lost focus): save now if settled.
  void OnPause(Tarvix& game, bool paused);
  // Play or Continue was pressed: Continue restores the saved game; Play
  // starts a new game, which deletes it.
  void OnPlay(Tarvix& game);
  // The game is over: its saved game goes.
  void OnGameOver(Tarvix& game);
  // Restart started a new game.
  void OnRestart(Tarvix& game);
  // The player leaves the game on the board for the home screen (from the
  // pause screen): its position is written first if it has settled.
  void OnLeave(Tarvix& game);
  // The home screen was shown again, after a game was left or ended: it offers
  // what is on disk exactly as at a start, Continue and New game for a game
  // that was left, Play after a game over.
  void OnHome(Tarvix& game);

  SavedGameSummary Summary(const Tarvix& game) const;

  // The position on the board now; nullopt before the board is built.
  static std::optional<SavedGameData> Capture(const Tarvix& game);
  // No line is being cleared: no full line waits, every occupied cell holds a
  // unit, and no unit is part way through its shrink.
  static bool Settled(const Tarvix& game);
  // Why a readable saved game does not fit this game's content; nullopt when it does.
  static std::optional<std::string> Unfit(const Tarvix& game, const SavedGameData& data);
  // Replaces the board and the hand with the saved position.
  static void Restore(Tarvix& game, const SavedGameData& data);

 private:
  enum class Phase { Starting, Home, Playing };

  std::string FilePath(const Tarvix& game) const;
  void Decide(Tarvix& game);
  void ShowChoice(Tarvix& game);
  void NewGame(Tarvix& game);
  void SaveIfChanged(Tarvix& game);
  void Delete(Tarvix& game);
  // Reads the saved game; a file that cannot be used is set aside and logged.
  std::optional<SavedGameData> Load(Tarvix& game);

  Phase phase_ = Phase::Starting;
  std::optional<SavedGameData> pending_;    // read back at the home screen, not yet continued
  std::optional<SavedGameData> lastSaved_;  // the position on disk, or the one play began from
  bool onDisk_ = true;                      // a saved game file may be there
  bool confirming_ = false;                 // New game was pressed once
  bool playEarly_ = false;                  // Play was pressed before the first board was built
  std::string playCaption_;                 // Play's own caption
  std::string newGameCaption_;              // New game's own caption
};

}  // namespace tarvix
