// Asset bundles: a content folder packed as a zip archive.
//
// Layout: the archive's root holds "manifest.json", in the same form as a
// content folder's manifest (sprites, clips, texts, templates), and every file
// it names, under the same relative paths. The bundle's assets are the names
// the manifest gives them; a template's name is its root object's name.
//
// A bundle is opened from bytes in memory. Every entry name is checked (no
// absolute path, no "..", no empty or duplicate name) and every size is
// checked against the limits before anything is decompressed, so a crafted
// archive can neither reach outside the bundle nor exhaust memory, and a
// template nested deeper than the content loader's cap is refused before
// anything walks it, so none can exhaust the stack. Opening
// decompresses everything at once, which is why it runs on a worker thread
// (OpenBundleAsync); the frame loop only picks up the finished bundle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/job_runner.h"

namespace tarvix::platform {

class Engine;
class SceneObject;

struct BundleLimits {
  std::size_t maxEntries = 4096;
  std::uint64_t maxEntrySize = 128ull << 20;    // one decompressed entry
  std::uint64_t maxTotalSize = 512ull << 20;    // all decompressed entries together
  std::uint64_t maxArchiveSize = 512ull << 20;  // the archive itself
  // When above 0: an entry above kRatioFreeEntryBytes that unpacks to more
  // than this many times its packed size, or entries that together unpack to
  // more than this many times the archive (above kRatioFreeTotalBytes), are
  // a bomb.
  std::uint64_t maxRatio = 0;
};
// Pictures and sounds barely compress and templates shrink by about 12 to 1.
inline constexpr std::uint64_t kSignedBundleMaxRatio = 32;
inline constexpr std::uint64_t kRatioFreeEntryBytes = 1ull << 20;
inline constexpr std::uint64_t kRatioFreeTotalBytes = 16ull << 20;

// The limits of a bundle whose signed release record gives its exact size:
// the archive is no larger, and what it unpacks to is bounded by that size
// (kSignedBundleMaxRatio).
BundleLimits SignedBundleLimits(std::uint64_t archiveSize);

// A picture decoded on the worker by the backend's decoder; opaque to the engine.
using DecodedImage = std::shared_ptr<void>;
// Decodes one picture file's bytes; an empty result means "not a picture it can read".
using ImageDecoder = std::function<DecodedImage(std::string_view bytes)>;

class AssetBundle {
 public:
  // nullptr, with a one-line reason in `error`, when the bytes are not a bundle
  // or break a limit. `decoder` (optional) runs for every sprite's picture.
  static std::unique_ptr<AssetBundle> Open(std::string_view bytes, const BundleLimits& limits = {},
                                           const ImageDecoder& decoder = {}, std::string* error = nullptr);
  static std::unique_ptr<AssetBundle> OpenFile(const std::filesystem::path& path, const BundleLimits& limits = {},
                                               const ImageDecoder& decoder = {}, std::string* error = nullptr);

  // Asked by name, of any kind.
  bool Contains(std::string_view name) const;
  bool Contains(std::string_view name, AssetKind kind) const;
  std::size_t EntryCount() const { return entries_.size(); }
  std::vector<std::string> EntryNames() const;
  // The decompressed bytes of an archive entry; nullptr when absent or released.
  const std::string* Entry(std::string_view path) const;
  // The description of a named template as the bundle holds it; nullptr when
  // there is no such template or the bundle was released.
  const std::string* TemplateDescription(std::string_view name) const;
  // The decoded picture of a sprite, when a decoder ran.
  DecodedImage Picture(std::string_view spriteName) const;

  // Puts the bundle's sprites, clips and texts into the engine's asset store
  // (replacing built-in assets of the same names) and builds the named
  // template, once per bundle. The template belongs to the scene and outlives
  // the bundle.
  // nullptr, with the reason in `error`, when the bundle has no such template
  // or its description is bad.
  SceneObject* LoadTemplate(Engine& engine, std::string_view name, std::string* error = nullptr);
  // Sprites, clips and texts of the bundle into the engine's asset store.
  bool LoadAssets(Engine& engine, std::string* error = nullptr);
  // Builds the named templates as LoadTemplate does, but in `scratch`, an
  // engine of its own, leaving this bundle as it is: how a bundle is tried
  // before it is kept or handed to the game. The bundle's sprites, clips and
  // texts go into that engine's store by name, without their bytes. false,
  // with the loader's reason in `error`, at the first that does not build.
  bool BuildsIn(Engine& scratch, const std::vector<std::string>& names, std::string* error = nullptr) const;

  // Drops the bundle's bytes. Templates and assets already taken stay valid.
  void Release();
  bool Released() const { return released_; }

 private:
  AssetBundle();
  bool ReadManifest(const ImageDecoder& decoder, std::string* error);
  // The named template, built after the bundle's templates it refers to; none
  // named in `built` is built again, and each one built joins it.
  SceneObject* BuildTemplate(Engine& engine, std::string_view name, std::set<std::string, std::less<>>& built,
                             std::string* error) const;

  std::map<std::string, std::string, std::less<>> entries_;
  std::map<std::string, AssetKind, std::less<>> assets_;      // name -> kind, from the manifest
  std::map<std::string, std::string, std::less<>> templates_;  // template name -> entry path
  std::vector<Sprite> sprites_;
  std::vector<AudioClip> clips_;
  std::vector<TextAsset> texts_;
  std::map<std::string, DecodedImage, std::less<>> pictures_;
  std::set<std::string, std::less<>> built_;  // templates already in the engine's store
  bool assetsLoaded_ = false;
  bool released_ = false;
  // Names the bundle's files in the asset store. Unlike the bundle's address it
  // is never reused, so a later bundle's picture is never taken for this one's.
  const std::uint64_t id_;
};

// Opens a bundle on a worker thread. The frame loop asks Done() (a routine
// waits with WaitUntil) and then takes the result; dropping the job waits for
// the worker.
class BundleOpenJob {
 public:
  static std::shared_ptr<BundleOpenJob> Start(std::string bytes, BundleLimits limits = {}, ImageDecoder decoder = {});
  // The same over shared bytes (a download's body), which the caller may go
  // on using: nothing large is copied on the frame thread.
  static std::shared_ptr<BundleOpenJob> Start(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                              BundleLimits limits = {}, ImageDecoder decoder = {});
  // The same for a stored bundle file, read on the worker too.
  static std::shared_ptr<BundleOpenJob> StartFile(std::filesystem::path path, BundleLimits limits = {},
                                                  ImageDecoder decoder = {});
  bool Done() const { return work_.Done(); }
  // The bundle (nullptr when the bytes are not one); call once Done().
  std::unique_ptr<AssetBundle> Take();
  const std::string& Error() const { return error_; }

 private:
  BundleOpenJob() = default;
  static std::shared_ptr<BundleOpenJob> Launch(std::function<std::unique_ptr<AssetBundle>(std::string*)> open);
  std::unique_ptr<AssetBundle> bundle_;
  std::string error_;
  Job work_;  // last: dropping the job waits for the work before its results go
};

}  // namespace tarvix::platform
