// A file being downloaded: its bytes go to a temporary beside the file it may
// replace, written and hashed on a thread of its own as they arrive, so that
// neither the frame loop nor memory carries the whole file. Only Commit puts
// it in place, by an atomic rename; dropped uncommitted, it leaves nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/job_runner.h"
#include "platform/module/release_digest.h"

namespace tarvix::delivery {

class DownloadFile {
 public:
  // Bytes taken but not yet written that make Room() 0: the download waits
  // for the disk rather than pile up in memory.
  static constexpr std::size_t kQueueBytes = 8u << 20;

  // A temporary beside `target`, in the same folder (which must exist) so
  // that the final rename is atomic; nullptr with a reason when it cannot be made.
  static std::unique_ptr<DownloadFile> Create(const std::filesystem::path& target, std::string* error);
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // The frame loop's side: a piece of the file (copied), and how much more
  // can be taken now. Write is false once the disk refused a write.
  bool Write(std::string_view piece);
  std::size_t Room() const;
  // No more bytes follow: the writer flushes the file to the device.
  void Finish();
  bool Finished() const;

  // Once Finished(): what was written, its digest, and a failure if any.
  std::uint64_t Size() const { return digest_.Size(); }
  bool Matches(const platform::ReleaseRecord& record) const { return error_.empty() && digest_.Matches(record); }
  const std::string& Error() const { return error_; }
  const std::filesystem::path& Path() const { return temporary_; }

  // Renames the finished file over the target (may block on the disk: for a
  // worker thread). After a commit the temporary is gone.
  bool Commit(std::string* error);

 private:
  DownloadFile() = default;
  void Work();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
  platform::ReleaseDigest digest_;  // the writer's alone until Finished()
  std::string error_;               // likewise

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::string filling_;  // small pieces gathered into larger writes
  std::size_t queued_ = 0;
  bool finishing_ = false;
  bool finished_ = false;
  bool failed_ = false;  // seen by the frame loop: a write failed
  platform::Job writer_;
};

}  // namespace tarvix::delivery
