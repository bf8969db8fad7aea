/*
 * Replaces files by writing a temporary beside the target and renaming it into place, and reads
 * whole files back. WriteFileAtomically gets its name from TemporaryBeside, its bytes go through
 * WriteAll, and the order is write, fsync, close, rename, then a sync of the folder. The process
 * id in the name lets RemoveStaleTemporaries tell leftovers of ended processes from writes still
 * under way. Failures come back as return values, with a message only where the caller passes an
 * error string.
 */
#include "platform/storage/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tarvix::platform {
namespace {

std::string ErrnoText(int code) { return std::system_category().message(code); }

void SetError(std::string* error, const std::filesystem::path& path, std::string_view what, int code) {
  if (!error) return;
  *error = path.string();
  *error += ": ";
  *error += what;
  *error += ": ";
  *error += ErrnoText(code);
}

// Unique per process and per call, so that two writers of one file (two
// threads, or a second instance of the game) never share a temporary.
constexpr std::string_view kTemporaryMark = ".tmp-";

// Makes the rename itself durable. Best effort: some file systems refuse to
// sync a folder, and the new content is complete either way.
void SyncFolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  // A bare name such as "a.json" has an empty parent path, which open would reject; its folder is
  // the current one.
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The writing process of a temporary, from its name; 0 when the name has none.
long OwnerOf(std::string_view fileName) {
  // The last mark counts, so a target whose own name contains ".tmp-" still parses. Call this only
  // on names IsTemporaryName accepts: std::stol throws on text without leading digits.
  const std::size_t mark = fileName.rfind(kTemporaryMark);
  if (mark == std::string_view::npos) return 0;
  const std::string_view rest = fileName.substr(mark + kTemporaryMark.size());
  const std::size_t dash = rest.find('-');
  // Nine digits at most, so the largest value, 999999999, fits a 32-bit long and pid_t.
  if (dash == std::string_view::npos || dash > 9) return 0;
  return std::stol(std::string(rest.substr(0, dash)));
}

// Signal 0 delivers nothing and only tests for existence. EPERM means the process exists under
// another user, so only ESRCH counts as gone. The pid > 0 test matters because kill treats 0 and
// negative ids as process groups.
bool ProcessRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH); }

}  // namespace

std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  static std::atomic<unsigned long> counter{0};
  std::string name = path.string();
  name += kTemporaryMark;
  name += std::to_string(static_cast<long>(::getpid()));
  name += '-';
  // Relaxed order is enough: fetch_add alone gives each call a different number, and no other data
  // depends on it. In process 4210 the first name for "a.json" is "a.json.tmp-4210-0", the next
  // ends in "-1".
  name += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  return name;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write leaves the rest for the next pass: 10 bytes with 4 written continue with the
    // last 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool IsTemporaryName(std::string_view fileName) {
  const std::size_t mark = fileName.rfind(kTemporaryMark);
  // A mark at position 0 has no target name before it, so ".tmp-12-3" is refused while
  // "a.tmp-12-3" passes.
  if (mark == std::string_view::npos || mark == 0) return false;
  const std::string_view rest = fileName.substr(mark + kTemporaryMark.size());
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && dash <= 9 && AllDigits(rest.substr(0, dash)) &&
         AllDigits(rest.substr(dash + 1));
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, TemporaryOwners owners, bool recursive) {
  namespace fs = std::filesystem;
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The entry itself is examined, not what it links to, so recursion never leaves the folder
    // through a link and links are not removed.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (fs::is_directory(status)) {
      if (recursive) removed += RemoveStaleTemporaries(it->path(), owners, true);
      continue;
    }
    if (!fs::is_regular_file(status) || !IsTemporaryName(name)) continue;
    // This process counts as running too, so its own writes in progress are spared under Gone.
    if (owners == TemporaryOwners::Gone && ProcessRuns(OwnerOf(name))) continue;
    std::error_code ignored;
    if (fs::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (error) *error = path.string() + ": is " + KindOf(existing.st_mode) + ", not a regular file; not replaced";
    return false;
  }
  const std::filesystem::path temporary = TemporaryBeside(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetError(error, path, "cannot create a temporary file", errno);
    return false;
  }
  // The error code is passed by value because unlink, and close before it, may change errno.
  const auto fail = [&](std::string_view what, int code) {
    ::unlink(temporary.c_str());
    SetError(error, path, what, code);
    return false;
  };
  if (!WriteAll(fd, bytes)) {
    const int code = errno;
    ::close(fd);
    return fail("cannot write", code);
  }
  // Flushing must come before the rename; otherwise a power loss could leave the final name on
  // incomplete content.
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return fail("cannot flush to the device", code);
  }
  // close reports late write errors on some file systems (network, FUSE).
  if (::close(fd) != 0) return fail("cannot finish writing", errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot replace the file", errno);
  SyncFolderOf(path);
  return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  // Opened without blocking: opening a pipe waits for a writer otherwise.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // Folders, pipes and devices are refused: reading them could block forever.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  // The size is only a hint for the reservation; the loop reads until end of file, so a file that
  // grows meanwhile is still handled.
  if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

bool EnsureFolder(const std::filesystem::path& path) {
  if (path.empty()) return false;
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
  // The result is judged by this test, since create_directories also returns false for a folder
  // that already exists.
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace tarvix::platform
