/*
 * Builds the text of analytics hits, makes and checks client ids, and computes retry delays. The
 * functions keep no state; random bits and times come in as arguments.
 */
#include "services/measurement_protocol.h"

#include <algorithm>
#include <cmath>

namespace tarvix::services {

std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte above 0x7f would be negative and index outside kHex. As
    // unsigned, 0xe9 gives %E9.
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '_' || b == '.' || b == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    }
  }
  return out;
}

std::string EncodeHit(const EventHit& hit) {
  std::string out = "v=1&tid=" + FormEncode(hit.trackingId) + "&cid=" + FormEncode(hit.clientId) +
                    "&t=event&ec=" + FormEncode(hit.category) + "&ea=" + FormEncode(hit.action) +
                    "&el=" + FormEncode(hit.label) + "&ev=" + std::to_string(hit.value);
  if (hit.appName) out += "&an=" + FormEncode(*hit.appName);
  return out;
}

std::string WithQueueTime(std::string_view payload, std::int64_t waitedMs) {
  // A wall clock set back makes the wait negative; it is then sent as 0.
  return std::string(payload) + "&qt=" + std::to_string(std::max<std::int64_t>(0, waitedMs));
}

std::string UuidV4(std::uint64_t high, std::uint64_t low) {
  high = (high & ~0xf000ULL) | 0x4000ULL;                           // version 4
  low = (low & ~(0xc0ULL << 56)) | (0x80ULL << 56);                 // variant 10xx
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  auto put = [&](std::uint64_t bits, int from, int to) {
    // Digit 0 is the highest: i = 0 shifts by 60 bits, i = 15 by none.
    for (int i = from; i < to; ++i) out += kHex[(bits >> (60 - 4 * i)) & 0xf];
  };
  put(high, 0, 8);
  out += '-';
  put(high, 8, 12);
  out += '-';
  put(high, 12, 16);
  out += '-';
  put(low, 0, 4);
  out += '-';
  put(low, 4, 16);
  return out;
}

bool IsUuidV4(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  // These are the two digits UuidV4 fixes: the version at index 14 and the variant at index 19.
  return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

double RetryDelay(int failures, double unit, double base, double cap) {
  // With the defaults, a third failure gives 2 * 4 = 8 s, and unit 0.5 scales it by 0.75 to 6 s.
  // From the ninth on, 512 s or more is cut to 300, and jitter applied after the cap still spreads
  // clients over 150 to 300 s.
  const double doubled = base * std::ldexp(1.0, std::clamp(failures, 1, 30) - 1);
  const double jitter = 0.5 + 0.5 * std::clamp(unit, 0.0, 1.0);
  return std::min(doubled, cap) * jitter;
}

}  // namespace tarvix::services
