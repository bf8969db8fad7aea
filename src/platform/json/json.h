// Read-only view of a parsed JSON document. A Json is cheap to copy: every
// copy shares the same immutable tree, and a node keeps its whole document
// alive. Lookups never fail loudly: a key or index that is not there gives a
// missing value, and reading a missing value gives the empty result of each
// reader (0, nullopt, false), so chains like doc["a"]["b"].Int() are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix::platform {

class Json {
 public:
  Json() = default;  // a missing value

  // nullopt when the text is not one valid JSON value. Documents with more
  // than kMaxDepth arrays and objects inside each other are refused too, so
  // that dumping them cannot run out of stack (they come from the network).
  static std::optional<Json> Parse(std::string_view text);
  static constexpr int kMaxDepth = 512;

  // Missing when this is not an object or has no such key. With duplicate
  // keys in the text, the last one wins.
  Json operator[](std::string_view key) const;
  // Missing when this is not an array or the index is out of range.
  Json operator[](std::size_t index) const;
  // Element count of an array or object; 0 for anything else.
  std::size_t Size() const;
  // Keys of an object in document order; empty for anything else.
  std::vector<std::string> Keys() const;

  bool IsMissing() const { return node_ == nullptr; }
  bool IsNull() const;
  bool IsObject() const;
  bool IsArray() const;
  bool IsString() const;
  bool IsNumber() const;
  bool IsBool() const;

  // The text of a JSON string. Numbers, booleans, objects and arrays give
  // nullopt like null and missing values do: callers use this for names and
  // messages, where "42" standing in for a missing title would hide a broken
  // document instead of falling back to the default.
  std::optional<std::string> Text() const;

  // A JSON number, or a JSON string holding a decimal number in invariant
  // notation ("-3.7e1", white space around it allowed; "3,5", "0x10", "inf"
  // are not numbers), truncated toward zero and clamped to the int32 range.
  // Anything else reads as 0.
  std::int32_t Int() const;
  // Same reading as Int without truncation; always finite (values beyond the
  // double range are clamped to its limits). 0.0 when not a number.
  double Number() const;

  // Booleans give themselves. Texts: "true"/"false" in any letter case with
  // white space around give that value, other non-empty text passes (so "0"
  // and "  " pass), empty text fails. Numbers, objects and arrays pass (they
  // are given); null and missing values fail.
  bool Truth() const;

  // Compact JSON text of this node; "null" for a missing value.
  std::string Dump() const;

 private:
  explicit Json(std::shared_ptr<const void> node) : node_(std::move(node)) {}

  // Points at the node inside the shared tree and owns the tree. Typeless so
  // that the parser's headers stay out of every file that reads JSON.
  std::shared_ptr<const void> node_;
};

}  // namespace tarvix::platform
