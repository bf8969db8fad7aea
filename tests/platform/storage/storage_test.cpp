// Saved data on a real file system: whole-file replacement, the preference
// store and where the data folder is.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/atomic_file.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/folder_lock.h"
#include "platform/storage/preferences.h"
#include "platform/storage/set_aside.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using platform::Preferences;

// Each test gets a fixture object of its own, and with it a new folder, so no test sees files left
// by another and tests may run side by side. The helpers look only below that folder.
struct StorageTest : ::testing::Test {
  fs::path folder;

  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the path has to sit in a writable
    // string, and `folder` can be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "tarvix-storage-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The error_code overload does not throw, so a clean-up that fails cannot turn a passing test
    // into a failing one.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Writes straight to the path instead of going through WriteFileAtomically, so a test's starting
  // state does not depend on the code it checks. The stream closes on return, so the bytes can be
  // read back by the next line.
  void WritePlain(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  // Every entry below the folder with its content ("/" for folders).
  std::map<std::string, std::string> Snapshot() const {
    // Keys are paths relative to the folder, so two snapshots compare equal whatever random name
    // the folder got. Comparing whole maps also catches additions: a forgotten temporary shows up
    // as an extra entry.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = fs::relative(entry.path(), folder).string();
      // Something that exists but cannot be read, such as a pipe, still gets an entry, so its
      // disappearance would be noticed.
      entries[name] = entry.is_directory() ? "/" : platform::ReadWholeFile(entry.path()).value_or("<unreadable>");
    }
    return entries;
  }
};

TEST_F(StorageTest, AtomicWriteCreatesThenReplacesTheWholeContent) {
  const fs::path file = folder / "state.json";
  std::string error;
  // The same path is written four times: long, shorter, binary and empty. ReadWholeFile gives an
  // optional, so comparing it with a string also fails when the file is missing.
  ASSERT_TRUE(platform::WriteFileAtomically(file, "a much longer first content", &error)) << error;
  EXPECT_EQ(platform::ReadWholeFile(file), "a much longer first content");

  ASSERT_TRUE(platform::WriteFileAtomically(file, "short", &error)) << error;
  EXPECT_EQ(platform::ReadWholeFile(file), "short") << "no tail of the longer old content is left";

  // The length is spelled out because a string built from the bare literal would end at the zero
  // byte: 4 letters, the zero, 4 letters, one byte above ASCII and a newline make 11.
  const std::string binary("zero\0byte\xff\n", 11);
  ASSERT_TRUE(platform::WriteFileAtomically(file, binary, &error)) << error;
  EXPECT_EQ(platform::ReadWholeFile(file), binary);

  // Writing nothing must still leave an empty file: the read gives "" and not nullopt, which
  // stands for no readable file.
  ASSERT_TRUE(platform::WriteFileAtomically(file, "", &error)) << error;
  EXPECT_EQ(platform::ReadWholeFile(file), "");

  EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{{"state.json", ""}})) << "no temporary file is left";
}

TEST_F(StorageTest, FailedAtomicWriteReturnsFalseAndChangesNothing) {
  WritePlain(folder / "plain", "plain file");
  fs::create_directory(folder / "taken");
  WritePlain(folder / "taken" / "inside", "kept");
  // Renaming over these would replace the link or the node itself, not write into it.
  fs::create_symlink(folder / "plain", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  // One set-up serves all five rows, because a refused write may change nothing. The first two
  // rows have no folder to write in, while the other three name something that exists but is not a
  // regular file.
  const struct {
    const char* name;
    fs::path target;
  } cases[] = {
      {"folder does not exist", folder / "missing" / "file.json"},
      {"path goes through a regular file", folder / "plain" / "file.json"},
      {"target is a folder", folder / "taken"},
      {"target is a symbolic link", folder / "link"},
      {"target is a pipe", folder / "pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew in each round, so damage done by one row is reported under that row and not under
    // the ones after it.
    const auto before = Snapshot();
    std::string error;
    EXPECT_FALSE(platform::WriteFileAtomically(c.target, "new content", &error));
    EXPECT_NE(error.find(c.target.string()), std::string::npos) << "the message names the file: " << error;
    EXPECT_EQ(Snapshot(), before) << "no temporary left, nothing replaced";
    EXPECT_FALSE(platform::WriteFileAtomically(c.target, "new content")) << "the message is optional";
  }
}

TEST_F(StorageTest, ReadingAndFolderHelpersRefuseWhatIsNotThere) {
  WritePlain(folder / "plain", "text");
  fs::create_directory(folder / "sub");

  EXPECT_EQ(platform::ReadWholeFile(folder / "plain"), "text");
  EXPECT_EQ(platform::ReadWholeFile(folder / "missing"), std::nullopt);
  EXPECT_EQ(platform::ReadWholeFile(folder / "sub"), std::nullopt) << "a folder is not a file";
  // Opening a pipe for reading normally blocks until a writer comes, and this one has none, so a
  // reader that simply opened the path would hang the test here.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(platform::ReadWholeFile(folder / "pipe"), std::nullopt) << "a pipe is refused without waiting for a writer";

  EXPECT_TRUE(platform::FileExists(folder / "plain"));
  EXPECT_FALSE(platform::FileExists(folder / "missing"));
  // FileExists answers for files only: a folder of that name gives false, in line with
  // ReadWholeFile, which refuses it too.
  EXPECT_FALSE(platform::FileExists(folder / "sub"));

  EXPECT_TRUE(platform::EnsureFolder(folder / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(folder / "a" / "b" / "c"));
  EXPECT_TRUE(platform::EnsureFolder(folder / "sub")) << "an existing folder is fine";
  // A regular file can neither serve as the folder nor have one made below it. Both calls must
  // report this with false.
  EXPECT_FALSE(platform::EnsureFolder(folder / "plain"));
  EXPECT_FALSE(platform::EnsureFolder(folder / "plain" / "below"));
}

TEST_F(StorageTest, PreferencesRoundTripThroughTheFile) {
  const fs::path file = folder / "preferences.json";
  // JSON has no number form for NaN or the infinities, so the store needs some other way to write
  // them. They are tested beside the ordinary floats for that reason.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  {
    // The block ends this store's life before a second one opens the file, so everything checked
    // below has come from disk and not from memory.
    Preferences prefs(file);
    EXPECT_FALSE(prefs.LoadFailed());
    EXPECT_FALSE(platform::FileExists(file)) << "loading a missing file does not create it";
    EXPECT_TRUE(prefs.SetInt("sound", 1));
    EXPECT_TRUE(prefs.SetInt("max", std::numeric_limits<std::int32_t>::max()));
    EXPECT_TRUE(prefs.SetInt("min", std::numeric_limits<std::int32_t>::min()));
    EXPECT_TRUE(prefs.SetFloat("fill", 0.1f));
    EXPECT_TRUE(prefs.SetFloat("tiny", std::numeric_limits<float>::denorm_min()));
    EXPECT_TRUE(prefs.SetFloat("negativeZero", -0.0f));
    EXPECT_TRUE(prefs.SetFloat("nan", nan));
    EXPECT_TRUE(prefs.SetFloat("inf", inf));
    EXPECT_TRUE(prefs.SetFloat("-inf", -inf));
    EXPECT_TRUE(prefs.SetString("title", "Tarvix \xc3\xbc \xe2\x98\x85"));
    EXPECT_TRUE(prefs.SetString("emptyText", ""));
    EXPECT_TRUE(prefs.SetInt("replaced", 5));
    EXPECT_TRUE(prefs.SetInt("replaced", 6));
  }
  Preferences prefs(file);
  EXPECT_FALSE(prefs.LoadFailed());
  EXPECT_EQ(prefs.GetInt("sound"), 1);
  EXPECT_EQ(prefs.GetInt("max"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(prefs.GetInt("min"), std::numeric_limits<std::int32_t>::min());
  // An exact comparison on purpose: 0.1f has no finite binary form, so a text form with too few
  // digits would come back as a neighbouring float.
  EXPECT_EQ(prefs.GetFloat("fill"), 0.1f);
  EXPECT_EQ(prefs.GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
  // -0.0f equals 0.0f, so only the sign bit shows whether the minus survived. The fallback 1.0f
  // has that bit clear, so a lost key fails here as well.
  EXPECT_TRUE(std::signbit(prefs.GetFloat("negativeZero", 1.0f)));
  EXPECT_TRUE(std::isnan(prefs.GetFloat("nan")));
  EXPECT_EQ(prefs.GetFloat("inf"), inf);
  EXPECT_EQ(prefs.GetFloat("-inf"), -inf);
  EXPECT_EQ(prefs.GetString("title"), "Tarvix \xc3\xbc \xe2\x98\x85");
  EXPECT_TRUE(prefs.HasKey("emptyText"));
  // An empty text is a value and not a missing one: the key is there and the fallback must not be
  // used.
  EXPECT_EQ(prefs.GetString("emptyText", "fallback"), "");
  EXPECT_EQ(prefs.GetInt("replaced"), 6);
}

TEST_F(StorageTest, PreferencesGiveTheFallbackForMissingKeysAndOtherTypes) {
  const fs::path file = folder / "preferences.json";
  Preferences prefs(file);
  prefs.SetInt("count", 3);
  prefs.SetFloat("volume", 0.5f);
  prefs.SetString("name", "7");

  // Every key is read as all three types, and only the type it was stored with may answer. Nothing
  // is converted: "volume" holds 0.5f, yet GetInt gives the fallback -1 and not 0, and the text
  // "7" does not read as the number 7.
  const struct {
    const char* key;
    std::int32_t asInt;
    float asFloat;
    std::string asString;
  } cases[] = {
      {"absent", -1, -1.5f, "fallback"},
      {"count", 3, -1.5f, "fallback"},
      {"volume", -1, 0.5f, "fallback"},
      {"name", -1, -1.5f, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(prefs.GetInt(c.key, -1), c.asInt);
    EXPECT_EQ(prefs.GetFloat(c.key, -1.5f), c.asFloat);
    EXPECT_EQ(prefs.GetString(c.key, "fallback"), c.asString);
  }
  EXPECT_FALSE(prefs.HasKey("absent"));
  EXPECT_TRUE(prefs.HasKey("name"));

  // A key holds one value: setting another type replaces it, in the file too.
  prefs.SetInt("name", 9);
  EXPECT_EQ(prefs.GetString("name", "fallback"), "fallback");
  // A temporary store opened on the same path reads the file afresh, which shows that the old text
  // went from disk and not just from the memory of `prefs`.
  EXPECT_EQ(Preferences(file).GetInt("name"), 9);
  EXPECT_EQ(Preferences(file).GetString("name", "fallback"), "fallback");
}

TEST_F(StorageTest, PreferencesDeletionsAreSaved) {
  const fs::path file = folder / "preferences.json";
  Preferences prefs(file);
  prefs.SetInt("a", 1);
  prefs.SetString("b", "two");
  prefs.SetFloat("c", 3.0f);

  EXPECT_TRUE(prefs.DeleteKey("a"));
  // Deleting a key that does not exist counts as success, so callers need not ask HasKey first.
  EXPECT_TRUE(prefs.DeleteKey("never there"));
  EXPECT_FALSE(prefs.HasKey("a"));
  EXPECT_FALSE(Preferences(file).HasKey("a"));
  EXPECT_EQ(Preferences(file).GetString("b"), "two");

  EXPECT_TRUE(prefs.DeleteAll());
  // A cleared store has to load as a good one. A file of zero bytes counts as damaged, as the next
  // test shows, so clearing may not leave just that behind.
  const Preferences reloaded(file);
  EXPECT_FALSE(reloaded.HasKey("b"));
  EXPECT_FALSE(reloaded.HasKey("c"));
  EXPECT_FALSE(reloaded.LoadFailed());
}

// The files "NAME.bad-TIME" kept beside the store, with their content.
std::map<std::string, std::string> Backups(const fs::path& folder) {
  std::map<std::string, std::string> found;
  // Looks at direct entries only, unlike Snapshot, since a backup belongs right beside the file it
  // was taken from.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".bad-") != std::string::npos) found[name] = platform::ReadWholeFile(entry.path()).value_or("?");
  }
  return found;
}

TEST_F(StorageTest, ADamagedFileIsKeptAsideBeforeAnythingIsSaved) {
  const fs::path file = folder / "preferences.json";
  // The rows go beyond broken syntax: "[1, 2]" and "\"ints\"" are valid JSON but not an object, so
  // parsing without an error is not enough to accept a file. The binary row gives its length, 3,
  // because its leading zero byte would otherwise make it an empty string and repeat the first
  // row.
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty file", ""},
      {"cut short", R"({"ints": {"TarvixBestScore": 120)"},
      {"not JSON", "sound=1\n"},
      {"array", "[1, 2]"},
      {"text", "\"ints\""},
      {"binary", std::string("\0\xff\xfe", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears out the backup of the round before, as the check below expects exactly one.
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    WritePlain(file, c.content);
    {
      Preferences prefs(file);
      EXPECT_TRUE(prefs.LoadFailed());
      // Saving stays allowed because the damaged content has been kept elsewhere. Contrast the
      // file that cannot be read, further down, which makes the store read-only.
      EXPECT_FALSE(prefs.ReadOnly());
      EXPECT_EQ(prefs.GetInt("sound", 4), 4);
      ASSERT_FALSE(prefs.Backup().empty());
      // Checked before the first SetInt, so the copy must have been made while loading. Once a
      // save has replaced the file it would be too late.
      EXPECT_EQ(Backups(folder), (std::map<std::string, std::string>{{prefs.Backup().filename().string(), c.content}}))
          << "the damaged file is kept whole, beside the store";
      ASSERT_EQ(prefs.Problems().size(), 1u);
      EXPECT_NE(prefs.Problems()[0].find(prefs.Backup().string()), std::string::npos) << prefs.Problems()[0];
      EXPECT_TRUE(prefs.SetInt("sound", 2));
    }
    const Preferences reloaded(file);
    EXPECT_FALSE(reloaded.LoadFailed()) << "the save wrote a good file";
    EXPECT_EQ(reloaded.GetInt("sound"), 2);
    EXPECT_TRUE(reloaded.Problems().empty());
  }
}

TEST_F(StorageTest, SettingAsideNeverTakesAnEarlierCopysName) {
  const fs::path file = folder / "save.json";
  // A link where the first name would go counts as taken and is left alone.
  fs::create_symlink(folder / "elsewhere", platform::SetAsideName(file));
  // Copying comes first and leaves the file in place; the second round writes new content over it
  // and then moves it away. Two copies of one file are thus made in quick succession and need
  // different names.
  const struct {
    platform::SetAsideBy by;
    bool originalStays;
  } cases[] = {{platform::SetAsideBy::Copying, true}, {platform::SetAsideBy::Moving, false}};
  std::vector<fs::path> kept;
  for (const auto& c : cases) {
    // The size of `kept` numbers the rounds, giving "damaged 0" and then "damaged 1". It grows
    // only at the end of the round, so the check of the copy still sees the same number.
    WritePlain(file, "damaged " + std::to_string(kept.size()));
    std::string error;
    const std::optional<fs::path> aside = platform::SetAside(file, c.by, error);
    ASSERT_TRUE(aside) << error;
    EXPECT_EQ(platform::ReadWholeFile(*aside), "damaged " + std::to_string(kept.size()));
    EXPECT_EQ(fs::exists(file), c.originalStays);
    kept.push_back(*aside);
  }
  EXPECT_NE(kept[0], kept[1]);
  // The link planted above points at nothing, so a copy written through it would have created this
  // file.
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
  std::string error;
  EXPECT_FALSE(platform::SetAside(folder / "missing.json", platform::SetAsideBy::Moving, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(StorageTest, AFileThatCannotBeReadIsNeverOverwritten) {
  const fs::path file = folder / "preferences.json";
  // Each case is a function that makes its obstacle when its turn comes, because both use the same
  // path and could not exist together.
  std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"a folder where the file should be", [&] { fs::create_directory(file); }},
  };
  if (::geteuid() != 0) {  // the superuser reads files of any mode
    cases.emplace_back("mode 000", [&] {
      WritePlain(file, R"({"ints": {"TarvixBestScore": 120}})");
      fs::permissions(file, fs::perms::none);
    });
  }
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    make();
    const auto before = Snapshot();
    Preferences prefs(file);
    EXPECT_TRUE(prefs.LoadFailed());
    EXPECT_TRUE(prefs.ReadOnly());
    ASSERT_EQ(prefs.Problems().size(), 1u);
    EXPECT_NE(prefs.Problems()[0].find(file.string()), std::string::npos) << prefs.Problems()[0];
    // The result tells whether the value reached the disk, not whether it was taken: the call
    // gives false, yet the next line reads 5 back from memory.
    EXPECT_FALSE(prefs.SetInt("TarvixBestScore", 5)) << "nothing is saved";
    EXPECT_EQ(prefs.GetInt("TarvixBestScore"), 5) << "the game goes on with the value in memory";
    EXPECT_EQ(Snapshot(), before) << "the file and its folder are left exactly as they were";
    std::error_code ignored;
    // Frees the path for the next case. Errors are ignored here, as this is only tidying up.
    fs::permissions(file, fs::perms::owner_all, ignored);
    fs::remove_all(file);
  }
}

TEST_F(StorageTest, PreferencesSkipEntriesOfTheWrongTypeInAnEditedFile) {
  const fs::path file = folder / "preferences.json";
  // Each skipped entry is wrong in its own way: 1.5 is not whole, 99999999999 is above the 32-bit
  // limit of 2147483647, and "number" is a number among the texts. "floats" is a list where an
  // object belongs, and "extra" is no section of the store.
  WritePlain(file, R"({
    "ints": {"good": 4, "fraction": 1.5, "word": "x", "huge": 99999999999, "nested": {}},
    "floats": [0.5],
    "strings": {"name": "kept", "number": 12},
    "extra": true
  })");
  const Preferences prefs(file);
  // Single bad entries do not make the file a damaged one: the good ones beside them still load.
  EXPECT_FALSE(prefs.LoadFailed());
  EXPECT_EQ(prefs.GetInt("good"), 4);
  for (const char* skipped : {"fraction", "word", "huge", "nested", "number"}) {
    EXPECT_FALSE(prefs.HasKey(skipped)) << skipped;
  }
  EXPECT_EQ(prefs.GetString("name"), "kept");
  // The next save will not write the skipped entries back, so the file as it was is kept aside.
  EXPECT_EQ(Backups(folder), (std::map<std::string, std::string>{
                                 {prefs.Backup().filename().string(), *platform::ReadWholeFile(file)}}));
  EXPECT_EQ(prefs.Problems().size(), 1u);

  WritePlain(file, R"({"ints": {"good": 4}, "floats": {}, "strings": {}})");
  EXPECT_TRUE(Preferences(file).Backup().empty()) << "a clean file is not copied";
}

TEST_F(StorageTest, AStoreThroughASymbolicLinkIsSavedWhereTheLinkPoints) {
  fs::create_directory(folder / "real");
  WritePlain(folder / "real" / "prefs.json", R"({"ints": {"a": 1}})");
  fs::create_symlink(folder / "real" / "prefs.json", folder / "preferences.json");
  // WriteFileAtomically refuses a symbolic link as its target, so the store has to save to the
  // file the link leads to. Replacing the link itself would leave the real file at 1.
  Preferences prefs(folder / "preferences.json");
  EXPECT_EQ(prefs.GetInt("a"), 1);
  EXPECT_TRUE(prefs.SetInt("a", 2));
  EXPECT_TRUE(fs::is_symlink(folder / "preferences.json"));
  EXPECT_EQ(Preferences(folder / "real" / "prefs.json").GetInt("a"), 2);
}

TEST_F(StorageTest, TemporariesOfKilledWritesAreRemovedAtStartUp) {
  // A temporary's name is some file name, then ".tmp-", a number, a dash and a second number, with
  // nothing after it. The false rows each break one part: ".tmp-12-0" has no file name in front,
  // and the one ending in ".txt" goes on too long.
  const struct {
    const char* name;
    bool temporary;
  } names[] = {
      {"preferences.json.tmp-12-0", true},     {"preferences.json.tmp-1-77", true},
      {"preferences.json.tmp-", false},        {"preferences.json.tmp-12", false},
      {"preferences.json.tmp-x-1", false},     {".tmp-12-0", false},
      {"preferences.json.tmp-12-0.txt", false}, {"preferences.json", false},
  };
  for (const auto& n : names) EXPECT_EQ(platform::IsTemporaryName(n.name), n.temporary) << n.name;

  // A process number past the system's limit has no process; the parent of this test runs.
  const std::string dead = "preferences.json.tmp-999999999-3";
  // The first number in the name is the process that writes the file, which is how a leftover is
  // told from a write in progress.
  const std::string live = "preferences.json.tmp-" + std::to_string(::getppid()) + "-1";
  WritePlain(folder / "preferences.json", R"({"ints": {"a": 1}})");
  WritePlain(folder / dead, R"({"ints": {"a": )");
  WritePlain(folder / live, "{}");
  fs::create_directory(folder / "TarvixData");
  WritePlain(folder / "TarvixData" / "TarvixGameValues.json.tmp-999999999-0", "{");
  {
    // Opening the store is what triggers the clean-up. It covers the store's own folder only: the
    // leftover inside TarvixData is still there afterwards.
    const Preferences prefs(folder / "preferences.json");
    EXPECT_EQ(prefs.GetInt("a"), 1);
  }
  EXPECT_FALSE(fs::exists(folder / dead));
  EXPECT_TRUE(fs::exists(folder / live)) << "a write still under way is left alone";
  EXPECT_TRUE(fs::exists(folder / "TarvixData" / "TarvixGameValues.json.tmp-999999999-0"));

  // Holding the folder's lock, every temporary below it is stale.
  EXPECT_EQ(platform::RemoveStaleTemporaries(folder, platform::TemporaryOwners::Any, true), 2u);
  EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{{"preferences.json", R"({"ints": {"a": 1}})"},
                                                            {"TarvixData", "/"}}));
}

// Failed saves are reported, each kind once until a save succeeds again.
TEST_F(StorageTest, FailedSavesAreReportedOncePerKind) {
  // The store lives one level down, so its folder can be taken away and put back without touching
  // the fixture's own.
  const fs::path sub = folder / "data";
  ASSERT_TRUE(platform::EnsureFolder(sub));
  Preferences prefs(sub / "preferences.json");
  std::vector<std::string> reported;
  prefs.SetReporter([&](const std::string& line) { reported.push_back(line); });

  fs::remove_all(sub);  // the folder went away under the game
  EXPECT_FALSE(prefs.SetInt("a", 1));
  // The second failure has the same cause as the first, so it gives false but adds no line.
  EXPECT_FALSE(prefs.SetInt("a", 2));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("preferences.json"), std::string::npos) << reported[0];

  // A full disk, as a file size limit: the write fails part way.
  ASSERT_TRUE(platform::EnsureFolder(sub));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write call returns an error instead, as it would on a full disk.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = old;
  // Eight bytes are too few for even one saved entry. Only the soft limit is lowered, so the
  // process may raise it again without special rights.
  tight.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  // The results are kept and checked only after the limit is lifted. It holds for the whole
  // process, so a test report written to a file would be cut off too, and a failed ASSERT would
  // return with the limit still in force.
  const bool savedWhenFull = prefs.SetInt("a", 3);
  const bool savedAgainWhenFull = prefs.SetInt("a", 4);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(savedWhenFull);
  EXPECT_FALSE(savedAgainWhenFull);
  ASSERT_EQ(reported.size(), 2u) << "a new kind of failure is reported";
  EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{{"data", "/"}})) << "no torn file, no temporary";

  // A good save makes the store forget which failures it has reported, so the missing folder below
  // adds a third line although it was also the first.
  EXPECT_TRUE(prefs.SetInt("a", 5));
  EXPECT_EQ(Preferences(sub / "preferences.json").GetInt("a"), 5);
  fs::remove_all(sub);
  EXPECT_FALSE(prefs.SetInt("a", 6));
  EXPECT_EQ(reported.size(), 3u) << "after a good save the same failure is news again";
  EXPECT_EQ(prefs.Problems(), reported);
}

TEST_F(StorageTest, OneGamePerDataFolder) {
  std::unique_ptr<platform::FolderLock> first, second;
  std::string error;
  ASSERT_EQ(platform::FolderLock::Take(folder, first, error), platform::FolderLock::Outcome::Taken) << error;
  // The lock must hold even against a second attempt from the same process. A POSIX record lock
  // taken with fcntl would not, since it belongs to the process as a whole.
  EXPECT_EQ(platform::FolderLock::Take(folder, second, error), platform::FolderLock::Outcome::Busy);
  EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
  EXPECT_EQ(second, nullptr);
  // The lock lasts as long as its object, so dropping `first` is what lets the next Take succeed.
  first.reset();
  EXPECT_EQ(platform::FolderLock::Take(folder, second, error), platform::FolderLock::Outcome::Taken) << error;
  // A folder that cannot be locked at all is Failed and not Busy, so a caller can tell a bad path
  // from another running game.
  EXPECT_EQ(platform::FolderLock::Take(folder / "missing", first, error), platform::FolderLock::Outcome::Failed);
}

TEST_F(StorageTest, AScratchCopyHoldsTheSavedDataAndGoesAway) {
  WritePlain(folder / "preferences.json", R"({"ints": {"a": 1}})");
  // This leftover and the lock file below are planted to be left out: neither appears among the
  // entries expected in the copy.
  WritePlain(folder / "preferences.json.tmp-999999999-0", "{");
  WritePlain(folder / platform::FolderLock::kFileName, "");
  fs::create_directory(folder / "TarvixData");
  WritePlain(folder / "TarvixData" / "TarvixGameValues.json", "{}");
  std::string error;
  // Declared outside the block because the path is needed once more after the copy is gone, to see
  // that its folder went with it.
  fs::path where;
  {
    std::unique_ptr<platform::ScratchCopy> copy = platform::ScratchCopy::Of(folder, error);
    ASSERT_NE(copy, nullptr) << error;
    where = copy->Path();
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(where)) {
      entries[fs::relative(entry.path(), where).string()] =
          entry.is_directory() ? "/" : platform::ReadWholeFile(entry.path()).value_or("?");
    }
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"preferences.json", R"({"ints": {"a": 1}})"},
                                                           {"TarvixData", "/"},
                                                           {"TarvixData/TarvixGameValues.json", "{}"}}));
  }
  EXPECT_FALSE(fs::exists(where));
}

TEST_F(StorageTest, PreferenceKeysAndTextsMayHoldAnyCharacters) {
  const fs::path file = folder / "preferences.json";
  // These are characters that JSON has to escape, an empty key, a zero byte inside a key (again
  // with its length, 8), a key that looks like the store's own layout, and keys that would mean
  // something as paths.
  const std::string keys[] = {
      "quote\"d",    "new\nline", "slash/and\\back", "",  std::string("nul\0byte", 8), "{\"ints\":{}}",
      "tab\tand\rreturn", "\xe2\x98\x85", ".",    "../../escape",
  };
  {
    Preferences prefs(file);
    for (const std::string& key : keys) {
      // The prefixes keep the three types apart, as one key holds only one value. Values follow
      // from the key's length: the key with the zero byte gives 8 and 8.25.
      prefs.SetInt("int " + key, static_cast<std::int32_t>(key.size()));
      prefs.SetFloat("float " + key, static_cast<float>(key.size()) + 0.25f);
      prefs.SetString("text " + key, key + " value");
    }
    // The results of the calls in the loop are not looked at, so this explicit save is what proves
    // that everything could be written.
    ASSERT_TRUE(prefs.Save());
  }
  const Preferences reloaded(file);
  ASSERT_FALSE(reloaded.LoadFailed());
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    // The fallback is -1 because 0 is a real value here, stored for the empty key.
    EXPECT_EQ(reloaded.GetInt("int " + key, -1), static_cast<std::int32_t>(key.size()));
    EXPECT_EQ(reloaded.GetFloat("float " + key, -1.0f), static_cast<float>(key.size()) + 0.25f);
    EXPECT_EQ(reloaded.GetString("text " + key), key + " value");
  }
}

TEST_F(StorageTest, BrokenUtf8DoesNotCostTheOtherPreferences) {
  const fs::path file = folder / "preferences.json";
  {
    Preferences prefs(file);
    prefs.SetInt("good", 1);
    // JSON text has to be valid UTF-8, and a strict writer would refuse the whole document over
    // one bad byte. The save must succeed all the same. What the broken text reads back as is left
    // open.
    EXPECT_TRUE(prefs.SetString("bad\xff key", "bad \xc3 value"));
  }
  const Preferences reloaded(file);
  EXPECT_FALSE(reloaded.LoadFailed());
  EXPECT_EQ(reloaded.GetInt("good"), 1);
}

TEST_F(StorageTest, FailedSaveKeepsTheValueAndIsRetriedByTheNextChange) {
  // The folder "later" does not exist and a save does not create it, so the first SetInt fails.
  const fs::path file = folder / "later" / "preferences.json";
  Preferences prefs(file);
  EXPECT_FALSE(prefs.SetInt("level", 3));
  EXPECT_EQ(prefs.GetInt("level"), 3);

  ASSERT_TRUE(platform::EnsureFolder(file.parent_path()));
  EXPECT_TRUE(prefs.SetInt("level", 3)) << "the same value again still saves what the file lacks";
  EXPECT_EQ(Preferences(file).GetInt("level"), 3);
}

// Sets or clears an environment variable for one scope.
class ScopedEnvironment {
 public:
  // Keeps the pointer to the name and not a copy, so the name must outlive the object; the callers
  // below pass literals. A null value unsets the variable, while "" sets it to empty, which the
  // test below treats as two cases.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string right away, since the pointer from getenv may become
    // invalid once the variable changes.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // An empty optional means the variable did not exist before, and it is then removed rather
    // than left behind as an empty one.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at the end of its own life and perhaps in the
  // middle of another scope.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolderTest, FollowsXdgDataHomeThenHome) {
  // An empty XDG_DATA_HOME counts as unset, so both of those rows fall back to .local/share below
  // HOME. Only paths are compared, so none of these folders has to exist.
  const struct {
    const char* name;
    const char* dataHome;  // nullptr: unset
    const char* home;
    fs::path expected;
  } cases[] = {
      {"XDG_DATA_HOME set", "/data/home", "/home/player", "/data/home/tarvix"},
      {"XDG_DATA_HOME empty", "", "/home/player", "/home/player/.local/share/tarvix"},
      {"XDG_DATA_HOME unset", nullptr, "/home/player", "/home/player/.local/share/tarvix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are replaced in every round, so the result does not depend on the machine,
    // and both are put back before the next round starts.
    const ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
    const ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(platform::DefaultDataFolder("tarvix"), c.expected);
  }
}

}  // namespace
}  // namespace tarvix
