// The one rule by which the renderer lets go of textures and fonts: what the
// frame just drawn used always stays (its commands still point at it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sdl/frame_cache.h"

namespace tarvix {
namespace {

using platform::FrameCache;
using platform::kKeepFrames;
using platform::kSweepFrames;

TEST(RendererFrameCacheTest, KeepsWhatTheFrameUsedAndDropsTheStaleAndTheCrowd) {
  struct Case {
    const char* what;
    std::vector<int> added;         // at frame kSweepFrames, in this order
    std::vector<int> usedLater;     // looked up at `later`
    std::uint64_t later;            // the frame of the second sweep
    std::vector<int> kept;
  };
  const std::uint64_t start = kSweepFrames;
  const Case cases[] = {
      {"under the cap, unused but not for long", {1, 2}, {}, start + kSweepFrames, {1, 2}},
      {"under the cap, unused too long, before a sweep frame", {1, 2}, {}, start + kKeepFrames + 1, {1, 2}},
      {"under the cap, unused too long, at a sweep frame", {1, 2}, {2}, start + 5 * kSweepFrames, {2}},
      {"over the cap: only what this frame used", {1, 2, 3}, {3}, start + 1, {3}},
      {"over the cap and all used this frame", {1, 2, 3}, {1, 2, 3}, start + 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameCache<int, std::string> cache(2);
    for (int key : c.added) cache.Add(key, std::to_string(key), start);
    cache.Sweep(start);  // everything was used in that frame
    ASSERT_EQ(cache.Size(), c.added.size());
    for (int key : c.usedLater) ASSERT_NE(cache.Find(key, c.later), nullptr);
    cache.Sweep(c.later);
    for (int key : c.added) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), key) != c.kept.end();
      EXPECT_EQ(cache.Find(key, c.later) != nullptr, kept) << "entry " << key;
    }
  }
}

}  // namespace
}  // namespace tarvix
