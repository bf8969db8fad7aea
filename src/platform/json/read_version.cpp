#include "platform/json/read_version.h"

#include <string>

namespace tarvix::platform {

std::optional<int> ReadVersion(const Json& value) {
  if (!value.IsNumber()) return std::nullopt;
  // The reader writes an integer back as bare digits and any other number
  // with a point or an exponent ("2.0", "1e+300"), so the digits alone tell a
  // plain integer from a number that only happens to be whole.
  const std::string text = value.Dump();
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number > 2147483647) return std::nullopt;
  return static_cast<int>(number);
}

}  // namespace tarvix::platform
