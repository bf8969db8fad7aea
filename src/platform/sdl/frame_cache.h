// Things made for drawing (textures, fonts) kept by the frame they were last
// used in. Sizes of an animation come and go, so one rule serves every such
// cache: an entry unused for a few seconds goes at the next sweep, and a cache
// grown past its cap drops at once whatever the frame just drawn did not use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

namespace tarvix::platform {

inline constexpr std::uint64_t kKeepFrames = 240;  // four seconds at 60 frames a second
inline constexpr std::uint64_t kSweepFrames = 60;  // how often the unused are looked for

template <class Key, class Value, template <class...> class Map = std::map>
class FrameCache {
 public:
  explicit FrameCache(std::size_t cap = std::numeric_limits<std::size_t>::max()) : cap_(cap) {}

  // The entry, marked as used in `frame`; nullptr when there is none.
  Value* Find(const Key& key, std::uint64_t frame) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.lastUsed = frame;
    return &it->second.value;
  }
  Value& Add(Key key, Value value, std::uint64_t frame) {
    return entries_.insert_or_assign(std::move(key), Entry{std::move(value), frame}).first->second.value;
  }
  // Once a frame, after that frame's lookups: what it used stays.
  void Sweep(std::uint64_t frame) {
    const bool crowded = entries_.size() > cap_;
    if (!crowded && frame % kSweepFrames != 0) return;
    std::erase_if(entries_, [&](const auto& entry) {
      const std::uint64_t used = entry.second.lastUsed;
      return used + kKeepFrames < frame || (crowded && used != frame);
    });
  }
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    Value value;
    std::uint64_t lastUsed = 0;
  };
  Map<Key, Entry> entries_;
  std::size_t cap_;
};

}  // namespace tarvix::platform
