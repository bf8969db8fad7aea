// Both content sources, the folder one and the SDL one the Android build reads
// its packed assets with, read files by their path below the root and refuse
// paths that would leave it. Run here on a real folder: on Linux SDL's file
// streams read the same files.
#include "platform/content/content_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/sdl/sdl_content_source.h"

namespace tarvix::platform {
namespace {

namespace fs = std::filesystem;

// Checks path rules first as a pure function, then reading through real sources on files written
// to a fresh scratch directory. The fixture builds that directory in SetUp, picks the source from
// the test parameter, and removes the directory in TearDown, so the parameterised tests share only
// the tree's layout and the source_ pointer. The layered test makes its own two roots and combines
// folder sources over them. Files wanted outside a root lie beside it in the same scratch
// directory, so a refusal can't be mistaken for a missing file.
TEST(ContentSource, OnlyPathsBelowTheRootCount) {
  struct Case {
    std::string path;
    bool inside;
  };
  // Dots count only as a whole segment: "a..b" is an ordinary name, while ".." and "." between
  // slashes are refused. The entry with a NUL gives its length, 3, because a string built from the
  // bare literal would end after "a" and test a valid path. The last two entries pin the limit as
  // inclusive: kMaxContentPath characters pass, one more does not.
  const Case cases[] = {
      {"manifest.json", true},
      {"templates/blocks/block_01.json", true},
      {"generated/sprites/red.png", true},
      {"a..b/c.json", true},
      {"", false},
      {"/etc/passwd", false},
      {"../secret.json", false},
      {"templates/../../secret.json", false},
      {"templates/./a.json", false},
      {"templates//a.json", false},
      {"templates/", false},
      {"..", false},
      {"templates\\..\\a.json", false},
      {std::string("a\0b", 3), false},
      {"c:/windows/a.json", false},
      {std::string(kMaxContentPath, 'a'), true},
      {std::string(kMaxContentPath + 1, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsContentPath(c.path), c.inside) << '"' << c.path << '"';
}

class ContentSourceRead : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarvix-content-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string and is read
    // back as the directory's name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directories(scratch_ / "content/templates");
    // A directory with a file's name: it can be found but has no bytes to read, which must count
    // as a failed read.
    fs::create_directories(scratch_ / "content/folder.json");
    std::ofstream(scratch_ / "content/manifest.json") << R"({"scene": []})";
    // The length keeps all four bytes, the NUL and 0xff included; a text-style read or a C string
    // copy would show up as a difference.
    std::ofstream(scratch_ / "content/templates/binary.bin", std::ios::binary) << std::string("a\0b\xff", 4);
    std::ofstream(scratch_ / "secret.json") << "outside";
    // Opening for output is enough to create the file. Each of these streams is a temporary,
    // closed and flushed at the end of its statement, so the files are complete before a source
    // reads them.
    std::ofstream(scratch_ / "content/empty.json");
    // Bigger than one read chunk, so the whole file is joined.
    std::ofstream(scratch_ / "content/big.json") << std::string(100000, 'x');
    const std::string root = (scratch_ / "content").string();
    // Both arms are converted to the base pointer because the conditional operator needs one
    // common type. A parameter other than "folder" selects the SDL source.
    source_ = std::string(GetParam()) == "folder" ? std::unique_ptr<ContentSource>(new FolderContentSource(root))
                                                  : std::unique_ptr<ContentSource>(new SdlContentSource(root));
  }
  void TearDown() override {
    // The error_code overload doesn't throw, so a failed cleanup leaves the test's result alone.
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  fs::path scratch_;
  std::unique_ptr<ContentSource> source_;
};

TEST_P(ContentSourceRead, ReadsWholeFilesByTheirRelativePath) {
  std::string error;
  // The fallback "?" differs from every expected content, so a read that gives none fails here,
  // and a file of zero bytes stays distinct from an unread one.
  EXPECT_EQ(source_->Read("manifest.json", error).value_or("?"), R"({"scene": []})") << error;
  EXPECT_EQ(source_->Read("templates/binary.bin", error).value_or("?"), std::string("a\0b\xff", 4)) << error;
  EXPECT_EQ(source_->Read("empty.json", error).value_or("?"), "") << error;
  EXPECT_EQ(source_->Read("big.json", error).value_or("?").size(), 100000u) << error;
  EXPECT_EQ(fs::path(source_->Locate("templates/binary.bin")), scratch_ / "content/templates/binary.bin");
}

TEST_P(ContentSourceRead, WhatCannotBeReadIsNoneWithTheReason) {
  struct Case {
    const char* path;
    const char* said;  // part of the error
  };
  const Case cases[] = {
      {"missing.json", "missing.json: cannot be read"},
      {"folder.json", "folder.json: cannot be read"},
      {"../secret.json", "../secret.json: not a path inside the content folder"},
      {"/etc/hostname", "/etc/hostname: not a path inside the content folder"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by the previous path can't satisfy the search.
    std::string error;
    EXPECT_FALSE(source_->Read(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.path << ": " << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ContentSourceRead, testing::Values("folder", "sdl"));

// The authored content over a build's generated art: each file is served from
// the layer that holds it, and a file in neither is reported at every place.
TEST(LayeredContentSource, ServesEachFileFromTheLayerHoldingIt) {
  std::string pattern = (fs::temp_directory_path() / "tarvix-layers-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path scratch = pattern;
  fs::create_directories(scratch / "authored/templates");
  fs::create_directories(scratch / "built/generated/sprites");
  std::ofstream(scratch / "authored/manifest.json") << "authored";
  std::ofstream(scratch / "authored/templates/a.json") << "template";
  std::ofstream(scratch / "built/generated/sprites/red.png", std::ios::binary) << std::string("\x89PNG\0", 5);
  // Beside both layer roots, so "../both.json" would reach a real file from either one if the path
  // were let through.
  std::ofstream(scratch / "both.json") << "outside";
  // The null layer in the middle must be skipped: red.png is held only by the layer after it.
  const LayeredContentSource source({std::make_shared<FolderContentSource>(scratch / "authored"), nullptr,
                                     std::make_shared<FolderContentSource>(scratch / "built")});

  struct Case {
    const char* path;
    std::optional<std::string> bytes;
    fs::path located;   // where Locate points
    const char* said;   // part of the error when unread
  };
  // Locate answers even for paths Read gives nothing for, and then points into the first layer.
  // The comparison is by path elements, so "authored/../both.json" must come back unresolved.
  const Case cases[] = {
      {"manifest.json", "authored", scratch / "authored/manifest.json", ""},
      {"templates/a.json", "template", scratch / "authored/templates/a.json", ""},
      {"generated/sprites/red.png", std::string("\x89PNG\0", 5), scratch / "built/generated/sprites/red.png", ""},
      {"generated/sprites/blue.png", std::nullopt, scratch / "authored/generated/sprites/blue.png",
       "authored/generated/sprites/blue.png: cannot be read; "},
      {"../both.json", std::nullopt, scratch / "authored/../both.json", "../both.json: not a path inside the content folder"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(source.Read(c.path, error), c.bytes) << c.path << ": " << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.path << ": " << error;
    EXPECT_EQ(fs::path(source.Locate(c.path)), c.located) << c.path;
    std::string prefixError;
    const std::optional<std::string> head = source.ReadPrefix(c.path, 4, prefixError);
    // The image holds five bytes, so its prefix is the first four, without the closing NUL. For an
    // unread file both sides are none.
    EXPECT_EQ(head, c.bytes ? std::optional(c.bytes->substr(0, 4)) : std::nullopt) << c.path;
  }
  // The table matched the first layer's half of the joined message; this finds the second layer's
  // half.
  std::string error;
  EXPECT_FALSE(source.Read("generated/sprites/blue.png", error));
  EXPECT_NE(error.find("built/generated/sprites/blue.png: cannot be read"), std::string::npos) << error;
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace
}  // namespace tarvix::platform
