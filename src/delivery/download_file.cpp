#include "delivery/download_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/storage/atomic_file.h"

namespace tarvix::delivery {
namespace {

// Pieces from the network are a few KiB; the disk gets them in larger writes.
constexpr std::size_t kWriteBytes = 1u << 20;

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

std::unique_ptr<DownloadFile> DownloadFile::Create(const std::filesystem::path& target, std::string* error) {
  std::unique_ptr<DownloadFile> file(new DownloadFile());
  file->target_ = target;
  file->temporary_ = platform::TemporaryBeside(target);
  file->fd_ = ::open(file->temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file->fd_ < 0) {
    if (error) *error = "cannot create " + file->temporary_.string() + ": " + ErrnoText();
    return nullptr;
  }
  // Counted as background work, so a host waits for the disk before it says
  // the game is idle.
  file->writer_ = platform::Job::Start([self = file.get()] { self->Work(); });
  return file;
}

DownloadFile::~DownloadFile() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    finishing_ = true;
    failed_ = true;  // an unfinished download is dropped, not flushed
    queue_.clear();
  }
  wake_.notify_all();
  writer_.Wait();
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

bool DownloadFile::Write(std::string_view piece) {
  std::lock_guard<std::mutex> hold(lock_);
  if (failed_ || finishing_) return false;
  filling_.append(piece);
  queued_ += piece.size();
  if (filling_.size() >= kWriteBytes) {
    queue_.push_back(std::move(filling_));
    filling_.clear();
    wake_.notify_one();
  }
  return true;
}

std::size_t DownloadFile::Room() const {
  std::lock_guard<std::mutex> hold(lock_);
  return queued_ >= kQueueBytes ? 0 : kQueueBytes - queued_;
}

void DownloadFile::Finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!filling_.empty()) queue_.push_back(std::move(filling_));
    filling_.clear();
    finishing_ = true;
  }
  wake_.notify_all();
}

bool DownloadFile::Finished() const {
  std::lock_guard<std::mutex> hold(lock_);
  return finished_;
}

void DownloadFile::Work() {
  for (;;) {
    std::string piece;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return !queue_.empty() || finishing_; });
      if (queue_.empty()) break;
      piece = std::move(queue_.front());
      queue_.pop_front();
    }
    const bool written = error_.empty() && platform::WriteAll(fd_, piece);
    if (error_.empty() && !written) error_ = "cannot write " + temporary_.string() + ": " + ErrnoText();
    digest_.Update(piece);
    std::lock_guard<std::mutex> hold(lock_);
    queued_ -= piece.size();
    if (!error_.empty()) failed_ = true;
  }
  if (error_.empty() && ::fsync(fd_) != 0) error_ = "cannot flush " + temporary_.string() + ": " + ErrnoText();
  std::lock_guard<std::mutex> hold(lock_);
  finished_ = true;
}

bool DownloadFile::Commit(std::string* error) {
  if (!Finished() || !error_.empty()) {
    if (error) *error = error_.empty() ? "the download is not finished" : error_;
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    if (error) *error = "cannot replace " + target_.string() + ": " + ErrnoText();
    return false;
  }
  committed_ = true;
  // Makes the rename itself durable; best effort, as for every atomic write.
  const int folder = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace tarvix::delivery
