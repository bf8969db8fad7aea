// The content folder is found from the program's own place: the installed
// layout beside it, or the source tree's content for the program in its build
// folder only, never a look-alike folder next to a copy.
#include "app/content_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scenario.h"

namespace tarvix::app {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "{}";
}

TEST(ContentPath, FindsTheFirstPlaceThatHoldsAManifest) {
  struct Case {
    const char* name;
    const char* program;                // relative to the scratch folder
    std::vector<const char*> manifests;  // folders given a manifest.json
    const char* expected;                // "" for none
  };
  // The build's own folders in every case: build/ and src/assets.
  const std::vector<Case> cases = {
      {"installed prefix", "prefix/bin/tarvix", {"prefix/share/tarvix"}, "prefix/share/tarvix"},
      {"the program in its build folder", "build/tarvix", {"src/assets"}, "src/assets"},
      {"an install beats the source tree", "build/tarvix", {"share/tarvix", "src/assets"}, "share/tarvix"},
      {"a copy ignores the source tree", "copy/bin/tarvix", {"src/assets"}, ""},
      {"a copy ignores a look-alike folder", "copy/bin/tarvix", {"assets", "copy/assets"}, ""},
      {"share/tarvix without a manifest", "prefix/bin/tarvix", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder scratch;
    const fs::path root = scratch.Path();
    fs::create_directories(root / "build");
    fs::create_directories(root / "prefix/share/tarvix");
    Touch(root / c.program);
    for (const char* folder : c.manifests) Touch(root / folder / "manifest.json");
    ContentSearch search;
    search.buildProgramFolder = root / "build";
    search.buildContent = root / "src/assets";

    const std::optional<fs::path> found = FindContentFolder(root / c.program, search);
    if (std::string(c.expected).empty()) {
      EXPECT_FALSE(found) << *found;
      const std::string message = ContentNotFoundMessage(root / c.program, search);
      EXPECT_NE(message.find("give --assets DIR"), std::string::npos) << message;
      EXPECT_EQ(message.find("src/assets"), std::string::npos) << "a copy names only its own places: " << message;
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(*found, (root / c.expected).lexically_normal());
    }
  }
}

// The program in its build folder reads the build's generated art and sound
// beneath its content folder, for what the folder does not hold itself; a
// copied program reads what the folder holds and nothing else.
TEST(ContentPath, OnlyTheBuildsProgramReadsTheBuildsGeneratedFilesBeneathItsContent) {
  test::TempFolder scratch;
  const fs::path root = scratch.Path();
  for (const char* file : {"build/tarvix", "copy/tarvix", "src/assets/manifest.json", "mod/manifest.json"}) {
    Touch(root / file);
  }
  Touch(root / "build/content/generated/sprites/red.png");
  Touch(root / "build/content/generated/sprites/built-only.png");
  Touch(root / "mod/generated/sprites/red.png");
  ContentSearch search;
  search.buildProgramFolder = root / "build";
  search.buildContent = root / "src/assets";
  search.buildGenerated = root / "build/content";

  struct Case {
    const char* name;
    const char* program;
    const char* folder;
    const char* file;
    const char* heldIn;  // "" when it is not read
  };
  const Case cases[] = {
      {"a generated file", "build/tarvix", "src/assets", "generated/sprites/red.png", "build/content"},
      {"an authored file", "build/tarvix", "src/assets", "manifest.json", "src/assets"},
      {"a folder's own generated file", "build/tarvix", "mod", "generated/sprites/red.png", "mod"},
      {"a generated file the folder lacks", "build/tarvix", "mod", "generated/sprites/built-only.png",
       "build/content"},
      {"a file in neither", "build/tarvix", "mod", "generated/sprites/blue.png", ""},
      {"a copied program", "copy/tarvix", "src/assets", "generated/sprites/red.png", ""},
      {"a copied program, a folder's own file", "copy/tarvix", "mod", "generated/sprites/red.png", "mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / c.folder;
    const std::shared_ptr<const platform::ContentSource> source =
        ProgramContent(std::make_shared<platform::FolderContentSource>(folder), root / c.program, search);
    std::string error;
    const bool read = source->Read(c.file, error).has_value();
    EXPECT_EQ(read, std::string(c.heldIn) != "") << error;
    if (read) {
      EXPECT_EQ(fs::path(source->Locate(c.file)).lexically_normal(), (root / c.heldIn / c.file).lexically_normal());
    }
  }
}

TEST(ContentPath, AProgramThatCannotTellWhereItIsAsksForTheFolder) {
  EXPECT_FALSE(FindContentFolder({}, DefaultContentSearch()));
  EXPECT_NE(ContentNotFoundMessage({}, DefaultContentSearch()).find("--assets"), std::string::npos);
}

TEST(ContentPath, TheTestProgramKnowsItsOwnPath) {
  const fs::path self = ExecutablePath(nullptr);
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(fs::is_regular_file(self));
}

}  // namespace
}  // namespace tarvix::app
