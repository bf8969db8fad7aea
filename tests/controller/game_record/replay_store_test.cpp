// The replays folder on a real file system: the latest games and every
// best-score game are kept, older ones go, and a saved replay reads back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "controller/game_record/replay.h"
#include "controller/game_record/replay_store.h"

namespace tarvix::record {
namespace {

namespace fs = std::filesystem;

// The store tests each get a fresh parent folder from mkdtemp, and `folder` names a child that
// does not exist yet, so a test creates it before placing files of its own there. The long test
// drives seventy saves through one store and then checks List, BestGames and Read against what is
// on disk, while the file name test needs no disk at all. TearDown removes the parent, and the
// child goes with it.
struct ReplayStoreTest : ::testing::Test {
  fs::path folder;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarvix-replays-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so `pattern` holds the real path only
    // after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = fs::path(pattern) / "replays";
  }
  void TearDown() override { fs::remove_all(folder.parent_path()); }
};

TEST_F(ReplayStoreTest, KeepsTheLatestGamesAndEveryBestOne) {
  ReplayStore store(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "notes.txt") << "the player's own file";
  std::set<std::uint64_t> bestNumbers;
  std::string error;
  int best = 0;
  for (int game = 1; game <= 70; ++game) {
    // A new best at games 1, 3 and 20; the others score less.
    const int score = game == 1 ? 100 : game == 3 ? 250 : game == 20 ? 900 : game % 90;
    // Compared with the best so far before that is raised: game 3 scores 250 against 100 and is a
    // best, game 4 scores 4 and is not.
    const bool isBest = score > best;
    best = std::max(best, score);
    const std::optional<StoredReplay> saved = store.Save("replay " + std::to_string(game), score, isBest, error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(saved->number, static_cast<std::uint64_t>(game));
    if (isBest) bestNumbers.insert(saved->number);
  }
  EXPECT_EQ(bestNumbers, (std::set<std::uint64_t>{1, 3, 20}));

  const std::vector<StoredReplay> kept = store.List();
  ASSERT_EQ(kept.size(), ReplayStore::kKeepLatest + 3);  // games 70 down to 21, then the bests 20, 3 and 1
  EXPECT_EQ(kept.front().number, 70u);
  // Seventy games with number 21 in the last recent place make 50 recent ones. Game 20 is the
  // first outside them and stays only because it was a best.
  EXPECT_EQ(kept[ReplayStore::kKeepLatest - 1].number, 21u);
  EXPECT_EQ(kept[ReplayStore::kKeepLatest].number, 20u);
  EXPECT_EQ(kept[ReplayStore::kKeepLatest + 1].number, 3u);
  EXPECT_EQ(kept.back().number, 1u);
  EXPECT_EQ(kept.back().file.filename(), "000001-100-best.replay");
  const std::vector<StoredReplay> bests = store.BestGames();
  ASSERT_EQ(bests.size(), 3u);
  EXPECT_EQ(bests[0].score, 900);
  EXPECT_EQ(bests[2].score, 100);

  std::string readError;
  EXPECT_EQ(ReplayStore::Read(kept.front().file, readError), "replay 70");
  EXPECT_TRUE(fs::exists(folder / "notes.txt")) << "files the store did not write are left alone";
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  // The one extra file is notes.txt.
  EXPECT_EQ(files, kept.size() + 1) << "no temporaries are left behind";
}

TEST(ReplayFileName, OnlyTheStoresOwnSpellingIsAReplay) {
  EXPECT_EQ(ReplayFileName(7, -40, false), "000007--40.replay");
  EXPECT_EQ(ParseReplayFileName("000007--40.replay"), (StoredReplay{{}, 7, -40, false}));
  // Six digits is the least width, not a limit, so a seven-digit number is written without
  // padding.
  EXPECT_EQ(ParseReplayFileName("1234567-0-best.replay"), (StoredReplay{{}, 1234567, 0, true}));
  for (const char* name : {"7-40.replay", "000007-040.replay", "000007-40.replay.tmp-1-1", "000007-+40.replay",
                           "000007-40-best-best.replay", "../000007-40.replay", "000007-.replay", "000007-40"}) {
    EXPECT_FALSE(ParseReplayFileName(name)) << name;
  }
}

TEST_F(ReplayStoreTest, AReplayTooLargeForAnyGameIsNotRead) {
  fs::create_directories(folder);
  const fs::path big = folder / "000001-0.replay";
  { std::ofstream create(big); }
  // One byte over the limit, and the name is one the store could write, so size alone is the
  // ground for refusal.
  fs::resize_file(big, kMaxReplayBytes + 1);
  std::string error;
  EXPECT_FALSE(ReplayStore::Read(big, error));
  EXPECT_NE(error.find("larger than any replay"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarvix::record
