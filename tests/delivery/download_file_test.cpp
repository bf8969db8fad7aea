// A download's temporary file: only a committed one replaces the stored file,
// a dropped one leaves nothing, and a killed run's is cleared like every
// other temporary.
#include "delivery/download_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../app/scenario.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::delivery {
namespace {

// Finish alone does not mean the file is done, so this polls Finished before the caller goes on to
// Matches or Commit. There is no time limit: a download that never finishes hangs the test.
void Flush(DownloadFile& file) {
  file.Finish();
  while (!file.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Size and digest both come from the given bytes, so one extra character changes both.
platform::ReleaseRecord RecordOf(const std::string& bytes) {
  platform::ReleaseDigest digest;
  digest.Update(bytes);
  return {platform::ReleaseKind::Bundle, "Tarvix", 1, bytes.size(), digest.Digest(), std::string(platform::kAnyMachine)};
}

std::size_t FilesIn(const test::fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : test::fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(DownloadFileTest, OnlyACommittedDownloadReplacesTheStoredFile) {
  test::TempFolder folder;
  const test::fs::path target = folder.Path() / "stored";
  platform::WriteFileAtomically(target, "old");
  std::string content;
  // Counting numbers up to at least 3 MiB make the pieces differ, so a lost or swapped piece
  // changes the digest.
  for (int i = 0; content.size() < (3u << 20); ++i) content += std::to_string(i) + ",";

  {
    // Leaving this block destroys the download without a Commit; the checks after it depend on
    // that.
    std::unique_ptr<DownloadFile> dropped = DownloadFile::Create(target, nullptr);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(platform::IsTemporaryName(dropped->Path().filename().string())) << dropped->Path();
    ASSERT_TRUE(dropped->Write("new"));
    Flush(*dropped);
    EXPECT_TRUE(dropped->Matches(RecordOf("new")));
    EXPECT_FALSE(dropped->Write("more")) << "nothing is taken once finished";
  }
  EXPECT_EQ(platform::ReadWholeFile(target), "old");
  EXPECT_EQ(FilesIn(folder.Path()), 1u) << "a dropped download leaves no temporary";

  std::unique_ptr<DownloadFile> kept = DownloadFile::Create(target, nullptr);
  ASSERT_TRUE(kept);
  // Pieces of 1000 bytes, the last one shorter because substr stops at the end. Waiting while Room
  // is 0 keeps the next pass from failing its Room assertion.
  for (std::size_t at = 0; at < content.size(); at += 1000) {
    ASSERT_GT(kept->Room(), 0u);
    ASSERT_TRUE(kept->Write(std::string_view(content).substr(at, 1000)));
    while (kept->Room() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Flush(*kept);
  EXPECT_EQ(kept->Size(), content.size());
  EXPECT_TRUE(kept->Matches(RecordOf(content)));
  EXPECT_FALSE(kept->Matches(RecordOf(content + "x")));
  std::string error;
  ASSERT_TRUE(kept->Commit(&error)) << error;
  // Destroyed before the folder is checked, to show that a committed file outlives its download
  // object.
  kept.reset();
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(platform::ReadWholeFile(target) == content);
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

}  // namespace
}  // namespace tarvix::delivery
