// Where the game's content files come from: read by their path below a content
// root, whether the root is a folder on disk or the assets packed into an
// Android package. The loader asks only for relative paths, so a platform
// swaps the source and nothing else.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix::platform {

// A path below the root: '/'-separated names, none empty, "." or "..", no
// leading '/' or drive letter, no backslash or NUL, at most kMaxContentPath
// bytes. A manifest entry or a bundle's entry name that is anything else would
// read or write outside the content, so it is refused rather than followed.
inline constexpr std::size_t kMaxContentPath = 1024;
bool IsContentPath(std::string_view relative);

class ContentSource {
 public:
  virtual ~ContentSource() = default;

  // The whole file, or none with `error` set to "WHERE: what went wrong".
  virtual std::optional<std::string> Read(std::string_view relative, std::string& error) const = 0;

  // At most the first `bytes` of a file (a picture's or a sound's signature);
  // by default the whole file, cut.
  virtual std::optional<std::string> ReadPrefix(std::string_view relative, std::size_t bytes, std::string& error) const {
    std::optional<std::string> all = Read(relative, error);
    if (all && all->size() > bytes) all->resize(bytes);
    return all;
  }

  // Where a relative path points, for messages and for the code that opens
  // pictures and sounds itself (through SDL, which reads the APK's assets too).
  virtual std::string Locate(std::string_view relative) const = 0;
};

// Files in a folder of the file system.
class FolderContentSource : public ContentSource {
 public:
  explicit FolderContentSource(std::filesystem::path root) : root_(std::move(root)) {}

  std::optional<std::string> Read(std::string_view relative, std::string& error) const override;
  std::optional<std::string> ReadPrefix(std::string_view relative, std::size_t bytes, std::string& error) const override;
  std::string Locate(std::string_view relative) const override;

 private:
  std::filesystem::path root_;
};

// Several sources read as one, the first that holds a file serving it: the
// authored content over the art and sound a build generates into a folder of
// its own. The layers' names are kept apart (generated files live below
// "generated/"), so a file is found in one layer only and the order decides
// nothing but where a missing file is reported.
class LayeredContentSource : public ContentSource {
 public:
  explicit LayeredContentSource(std::vector<std::shared_ptr<const ContentSource>> layers);

  std::optional<std::string> Read(std::string_view relative, std::string& error) const override;
  std::optional<std::string> ReadPrefix(std::string_view relative, std::size_t bytes, std::string& error) const override;
  // The place in the first layer holding the file; for a file in none, its
  // place in the first layer.
  std::string Locate(std::string_view relative) const override;

 private:
  const ContentSource* Holder(std::string_view relative) const;
  // What `read` gives from the first layer it succeeds in.
  std::optional<std::string> FirstHolding(
      std::string_view relative, std::string& error,
      const std::function<std::optional<std::string>(const ContentSource&, std::string&)>& read) const;

  std::vector<std::shared_ptr<const ContentSource>> layers_;
};

}  // namespace tarvix::platform
