// Saved data on a real file system: whole-file replacement, the preference
// store and where the data folder is.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "platform/storage/atomic_file.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/preferences.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using platform::Preferences;

struct StorageTest : ::testing::Test {
  fs::path folder;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarvix-storage-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  void WritePlain(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  // Every entry below the folder with its content ("/" for folders).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = fs::relative(entry.path(), folder).string();
      entries[name] = entry.is_directory() ? "/" : platform::ReadWholeFile(entry.path()).value_or("<unreadable>");
    }
    return entries;
  }
};

TEST_F(StorageTest, AtomicWriteCreatesThenReplacesTheWholeContent) {
  const fs::path file = folder / "state.json";
  std::string error;
  ASSERT_TRUE(platform::WriteFileAtomically(file, "a much longer first content", &error)) << error;
  EXPECT_EQ(platform::ReadWholeFile(file), "a much longer first content");

  ASSERT_TRUE(platform::WriteFileAtomically(file, "short", &error)) << error;
  EXPECT_EQ(platform::ReadWholeFile(file), "short") << "no tail of the longer old content is left";

  const std::string binary("zero\0byte\xff\n", 11);
  ASSERT_TRUE(platform::WriteFileAtomically(file, binary, &error)) << error;
  EXPECT_EQ(platform::ReadWholeFile(file), binary);

  ASSERT_TRUE(platform::WriteFileAtomically(file, "", &error)) << error;
  EXPECT_EQ(platform::ReadWholeFile(file), "");

  EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{{"state.json", ""}})) << "no temporary file is left";
}

TEST_F(StorageTest, FailedAtomicWriteReturnsFalseAndChangesNothing) {
  WritePlain(folder / "plain", "plain file");
  fs::create_directory(folder / "taken");
  WritePlain(folder / "taken" / "inside", "kept");
  const struct {
    const char* name;
    fs::path target;
  } cases[] = {
      {"folder does not exist", folder / "missing" / "file.json"},
      {"path goes through a regular file", folder / "plain" / "file.json"},
      {"target is a folder", folder / "taken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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

  EXPECT_TRUE(platform::FileExists(folder / "plain"));
  EXPECT_FALSE(platform::FileExists(folder / "missing"));
  EXPECT_FALSE(platform::FileExists(folder / "sub"));

  EXPECT_TRUE(platform::EnsureFolder(folder / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(folder / "a" / "b" / "c"));
  EXPECT_TRUE(platform::EnsureFolder(folder / "sub")) << "an existing folder is fine";
  EXPECT_FALSE(platform::EnsureFolder(folder / "plain"));
  EXPECT_FALSE(platform::EnsureFolder(folder / "plain" / "below"));
}

TEST_F(StorageTest, PreferencesRoundTripThroughTheFile) {
  const fs::path file = folder / "preferences.json";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  {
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
  EXPECT_EQ(prefs.GetFloat("fill"), 0.1f);
  EXPECT_EQ(prefs.GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
  EXPECT_TRUE(std::signbit(prefs.GetFloat("negativeZero", 1.0f)));
  EXPECT_TRUE(std::isnan(prefs.GetFloat("nan")));
  EXPECT_EQ(prefs.GetFloat("inf"), inf);
  EXPECT_EQ(prefs.GetFloat("-inf"), -inf);
  EXPECT_EQ(prefs.GetString("title"), "Tarvix \xc3\xbc \xe2\x98\x85");
  EXPECT_TRUE(prefs.HasKey("emptyText"));
  EXPECT_EQ(prefs.GetString("emptyText", "fallback"), "");
  EXPECT_EQ(prefs.GetInt("replaced"), 6);
}

TEST_F(StorageTest, PreferencesGiveTheFallbackForMissingKeysAndOtherTypes) {
  const fs::path file = folder / "preferences.json";
  Preferences prefs(file);
  prefs.SetInt("count", 3);
  prefs.SetFloat("volume", 0.5f);
  prefs.SetString("name", "7");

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
  EXPECT_TRUE(prefs.DeleteKey("never there"));
  EXPECT_FALSE(prefs.HasKey("a"));
  EXPECT_FALSE(Preferences(file).HasKey("a"));
  EXPECT_EQ(Preferences(file).GetString("b"), "two");

  EXPECT_TRUE(prefs.DeleteAll());
  const Preferences reloaded(file);
  EXPECT_FALSE(reloaded.HasKey("b"));
  EXPECT_FALSE(reloaded.HasKey("c"));
  EXPECT_FALSE(reloaded.LoadFailed());
}

TEST_F(StorageTest, UnusableFileIsTreatedAsEmptyAndKeptUntilTheNextSave) {
  const fs::path file = folder / "preferences.json";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty file", ""},
      {"cut short", R"({"ints": {"sound": 1)"},
      {"not JSON", "sound=1\n"},
      {"array", "[1, 2]"},
      {"text", "\"ints\""},
      {"binary", std::string("\0\xff\xfe", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WritePlain(file, c.content);
    {
      Preferences prefs(file);
      EXPECT_TRUE(prefs.LoadFailed());
      EXPECT_FALSE(prefs.HasKey("sound"));
      EXPECT_EQ(prefs.GetInt("sound", 4), 4);
      EXPECT_EQ(platform::ReadWholeFile(file), c.content) << "loading leaves the file alone";
      EXPECT_TRUE(prefs.SetInt("sound", 2));
    }
    const Preferences reloaded(file);
    EXPECT_FALSE(reloaded.LoadFailed()) << "the save replaced the broken file";
    EXPECT_EQ(reloaded.GetInt("sound"), 2);
  }

  fs::remove(file);
  fs::create_directory(file);
  EXPECT_TRUE(Preferences(file).LoadFailed()) << "a folder where the file should be";
}

TEST_F(StorageTest, PreferencesSkipEntriesOfTheWrongTypeInAnEditedFile) {
  const fs::path file = folder / "preferences.json";
  WritePlain(file, R"({
    "ints": {"good": 4, "fraction": 1.5, "word": "x", "huge": 99999999999, "nested": {}},
    "floats": [0.5],
    "strings": {"name": "kept", "number": 12},
    "extra": true
  })");
  const Preferences prefs(file);
  EXPECT_FALSE(prefs.LoadFailed());
  EXPECT_EQ(prefs.GetInt("good"), 4);
  for (const char* skipped : {"fraction", "word", "huge", "nested", "number"}) {
    EXPECT_FALSE(prefs.HasKey(skipped)) << skipped;
  }
  EXPECT_EQ(prefs.GetString("name"), "kept");
}

TEST_F(StorageTest, PreferenceKeysAndTextsMayHoldAnyCharacters) {
  const fs::path file = folder / "preferences.json";
  const std::string keys[] = {
      "quote\"d",    "new\nline", "slash/and\\back", "",  std::string("nul\0byte", 8), "{\"ints\":{}}",
      "tab\tand\rreturn", "\xe2\x98\x85", ".",    "../../escape",
  };
  {
    Preferences prefs(file);
    for (const std::string& key : keys) {
      prefs.SetInt("int " + key, static_cast<std::int32_t>(key.size()));
      prefs.SetFloat("float " + key, static_cast<float>(key.size()) + 0.25f);
      prefs.SetString("text " + key, key + " value");
    }
    ASSERT_TRUE(prefs.Save());
  }
  const Preferences reloaded(file);
  ASSERT_FALSE(reloaded.LoadFailed());
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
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
    EXPECT_TRUE(prefs.SetString("bad\xff key", "bad \xc3 value"));
  }
  const Preferences reloaded(file);
  EXPECT_FALSE(reloaded.LoadFailed());
  EXPECT_EQ(reloaded.GetInt("good"), 1);
}

TEST_F(StorageTest, FailedSaveKeepsTheValueAndIsRetriedByTheNextChange) {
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
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolderTest, FollowsXdgDataHomeThenHome) {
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
    const ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
    const ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(platform::DefaultDataFolder("tarvix"), c.expected);
  }
}

}  // namespace
}  // namespace tarvix
