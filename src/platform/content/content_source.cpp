/*
 * Checks relative content paths and reads the files they name, from one folder or from several
 * sources in turn. A folder source joins a path to its root and reads the whole file or its first
 * bytes, once IsContentPath has accepted it. The layered source sends both kinds of read through
 * FirstHolding, which asks its layers in order until one succeeds. A failed read returns no value
 * and puts the reason in the error string.
 */
#include "platform/content/content_source.h"

#include <fstream>
#include <utility>

namespace tarvix::platform {

bool IsContentPath(std::string_view relative) {
  if (relative.empty() || relative.size() > kMaxContentPath || relative.front() == '/') return false;
  if (relative.find('\\') != std::string_view::npos || relative.find('\0') != std::string_view::npos) return false;
  if (relative.size() >= 2 && relative[1] == ':') return false;  // a drive letter
  std::size_t start = 0;
  // The bound is <= so that a trailing slash is caught: for "a/" start becomes 2, equal to the
  // size, and the empty last name is refused. For "a/b" start ends at 4, past the size of 3.
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view name = relative.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

// Joins without checking, so both reads call it only after IsContentPath; a rooted path on the
// right of / would replace root_.
std::string FolderContentSource::Locate(std::string_view relative) const {
  return (root_ / std::filesystem::path(relative)).string();
}

std::optional<std::string> FolderContentSource::ReadPrefix(std::string_view relative, std::size_t bytes,
                                                           std::string& error) const {
  if (!IsContentPath(relative)) {
    error = std::string(relative) + ": not a path inside the content folder";
    return std::nullopt;
  }
  const std::string where = Locate(relative);
  std::error_code ec;
  std::ifstream in(where, std::ios::binary);
  if (!std::filesystem::is_regular_file(where, ec) || !in) {
    error = where + ": cannot be read";
    return std::nullopt;
  }
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  // Cuts the buffer to what was really read: a file shorter than the request gives a shorter
  // string, and a request for 0 bytes gives an empty string that still counts as success.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

std::optional<std::string> FolderContentSource::Read(std::string_view relative, std::string& error) const {
  if (!IsContentPath(relative)) {
    error = std::string(relative) + ": not a path inside the content folder";
    return std::nullopt;
  }
  const std::string where = Locate(relative);
  std::error_code ec;
  // A folder opens as a stream on Linux and reads as empty; say what it is.
  if (!std::filesystem::is_regular_file(where, ec)) {
    error = where + ": cannot be read";
    return std::nullopt;
  }
  std::ifstream in(where, std::ios::binary);
  std::string bytes;
  char chunk[16384];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  // Only reaching the end counts as success. A 20000-byte file gives 16384 bytes, then 3616 with
  // eof set, then nothing; a stream that failed to open stops without eof and is reported here.
  if (!in.eof() || in.bad()) {
    error = where + ": cannot be read";
    return std::nullopt;
  }
  return bytes;
}

LayeredContentSource::LayeredContentSource(std::vector<std::shared_ptr<const ContentSource>> layers)
    : layers_(std::move(layers)) {
  // The other methods dereference every layer unchecked, so null ones must go first.
  std::erase(layers_, nullptr);
}

const ContentSource* LayeredContentSource::Holder(std::string_view relative) const {
  std::string ignored;
  for (const auto& layer : layers_) {
    // Asking for 0 bytes tests whether the layer can serve the file; the optional decides, so an
    // empty file is held too.
    if (layer->ReadPrefix(relative, 0, ignored)) return layer.get();
  }
  return nullptr;
}

std::string LayeredContentSource::Locate(std::string_view relative) const {
  if (const ContentSource* holder = Holder(relative)) return holder->Locate(relative);
  return layers_.empty() ? std::string(relative) : layers_.front()->Locate(relative);
}

std::optional<std::string> LayeredContentSource::FirstHolding(
    std::string_view relative, std::string& error,
    const std::function<std::optional<std::string>(const ContentSource&, std::string&)>& read) const {
  if (!IsContentPath(relative)) {
    error = std::string(relative) + ": not a path inside the content folder";
    return std::nullopt;
  }
  // Each layer is asked once; a file in none is reported at every place looked in.
  std::string missed;
  for (const auto& layer : layers_) {
    std::string why;
    if (std::optional<std::string> bytes = read(*layer, why)) return bytes;
    missed += (missed.empty() ? "" : "; ") + why;
  }
  // With no layers, nothing was collected, so the bare relative path is reported.
  error = missed.empty() ? std::string(relative) + ": cannot be read" : missed;
  return std::nullopt;
}

std::optional<std::string> LayeredContentSource::ReadPrefix(std::string_view relative, std::size_t bytes,
                                                            std::string& error) const {
  return FirstHolding(relative, error, [&](const ContentSource& layer, std::string& why) {
    return layer.ReadPrefix(relative, bytes, why);
  });
}

std::optional<std::string> LayeredContentSource::Read(std::string_view relative, std::string& error) const {
  return FirstHolding(relative, error, [&](const ContentSource& layer, std::string& why) {
    return layer.Read(relative, why);
  });
}

}  // namespace tarvix::platform
