// The web-analytics wire format: event hits as form-encoded parameter lists,
// sent one hit a line in batches. Every text a hit carries is escaped here, so
// no hit is ever built from raw text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix::services {

inline constexpr std::size_t kMaxHitBytes = 8 * 1024;     // collectors refuse larger hits
inline constexpr std::size_t kMaxBatchBytes = 16 * 1024;  // ... and larger batches
inline constexpr std::size_t kMaxBatchHits = 20;
// Collectors drop hits that waited longer than about four hours; the queue drops them first.
inline constexpr std::int64_t kMaxHitAgeMs = 4LL * 60 * 60 * 1000;

struct EventHit {
  std::string trackingId;
  std::string clientId;
  std::string category;
  std::string action;
  std::string label;
  std::int64_t value = 0;
  std::optional<std::string> appName;  // none: no `an` parameter
};

// A form value: unreserved characters stay, every other byte becomes %XX.
std::string FormEncode(std::string_view text);

// `v=1&tid=...&cid=...&t=event&ec=...&ea=...&el=...&ev=...&an=...`, without the queue time.
std::string EncodeHit(const EventHit& hit);

// The hit as sent: its parameters followed by `&qt=` and the milliseconds it waited.
std::string WithQueueTime(std::string_view payload, std::int64_t waitedMs);

// A random UUID version 4 (RFC 4122 variant), lower-case, from 128 random bits.
std::string UuidV4(std::uint64_t high, std::uint64_t low);
bool IsUuidV4(std::string_view text);

// Seconds to wait before retry number `failures` (1 for the first): doubling
// from `base`, capped at `cap`, then scaled by a jitter in [0.5, 1] taken from
// `unit` in [0, 1), so clients that failed together do not retry together.
double RetryDelay(int failures, double unit, double base = 2.0, double cap = 300.0);

}  // namespace tarvix::services
