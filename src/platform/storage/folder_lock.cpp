/*
 * Guards a data folder with a lock that lives as long as its object, and makes throwaway copies of
 * such a folder. Both classes are built through a static function that reports failure in a
 * string, and both give up their resource in the destructor. The copy leaves out the lock file and
 * the temporaries of atomic_file.
 */
#include "platform/storage/folder_lock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/storage/atomic_file.h"

namespace tarvix::platform {

namespace fs = std::filesystem;

FolderLock::Outcome FolderLock::Take(const fs::path& folder, std::unique_ptr<FolderLock>& lock, std::string& error) {
  const fs::path file = folder / kFileName;
  // O_CLOEXEC keeps started programs from inheriting the descriptor, which would hold the lock
  // beyond this process. O_NOFOLLOW refuses a link in place of the lock file.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = file.string() + ": cannot open the lock file: " + std::system_category().message(errno);
    return Outcome::Failed;
  }
  int result = 0;
  do {
    // LOCK_NB returns at once with EWOULDBLOCK when the lock is held elsewhere, which becomes Busy
    // below.
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) {
      error = folder.string() + " is in use by another running game";
      return Outcome::Busy;
    }
    error = file.string() + ": cannot lock: " + std::system_category().message(code);
    return Outcome::Failed;
  }
  lock.reset(new FolderLock(fd));
  return Outcome::Taken;
}

// Closing drops the lock but leaves the file. Were it deleted, another process could lock a new
// file of that name while the old one was still held.
FolderLock::~FolderLock() { ::close(fd_); }

std::unique_ptr<ScratchCopy> ScratchCopy::Of(const fs::path& source, std::string& error) {
  std::string pattern = (fs::temp_directory_path() / "tarvix-no-save-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so pattern is the real folder afterwards.
  if (!::mkdtemp(pattern.data())) {
    error = pattern + ": cannot create a scratch folder: " + std::system_category().message(errno);
    return nullptr;
  }
  // Owned from here on, so an error return below also removes the half-filled folder.
  std::unique_ptr<ScratchCopy> copy(new ScratchCopy(pattern));
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return copy;
  // Regular files and folders only; the lock and unfinished writes stay behind.
  fs::recursive_directory_iterator it(source, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path relative = fs::relative(it->path(), source, ec);
    if (ec) break;
    const fs::path target = copy->path_ / relative;
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    // A folder is visited before its content, so each target's parent is made first. Links match
    // neither branch and are left out.
    if (fs::is_directory(status)) {
      fs::create_directory(target, ec);
    } else if (fs::is_regular_file(status) && relative != FolderLock::kFileName && !IsTemporaryName(relative.filename().string())) {
      fs::copy_file(it->path(), target, ec);
    }
  }
  if (ec) {
    error = source.string() + ": cannot copy the data folder: " + ec.message();
    return nullptr;
  }
  return copy;
}

ScratchCopy::~ScratchCopy() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace tarvix::platform
