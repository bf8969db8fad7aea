#include "platform/json/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace tarvix::platform {
namespace {

// Ordered so that Keys() and Dump() follow the document, which is what a
// reader of logged documents expects.
using Node = nlohmann::ordered_json;

const Node* NodeOf(const std::shared_ptr<const void>& node) { return static_cast<const Node*>(node.get()); }

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord) {
  return std::equal(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

std::size_t CountDigits(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - from;
}

// Invariant decimal notation: [sign] digits [. digits] [e [sign] digits], with
// digits on at least one side of the point. The grammar is checked here
// because from_chars alone would also take "inf", "nan" and a partial match.
// Out-of-range values come back as +-infinity (too large) or +-0 (too small).
std::optional<double> ReadDecimal(std::string_view text) {
  text = Trim(text);
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  const std::size_t mantissaStart = at;
  const std::size_t intDigits = CountDigits(text, at);
  at += intDigits;
  std::size_t fracDigits = 0;
  if (at < text.size() && text[at] == '.') {
    fracDigits = CountDigits(text, at + 1);
    at += 1 + fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negativeExponent = text[at] == '-';
      ++at;
    }
    const std::size_t expDigits = CountDigits(text, at);
    if (expDigits == 0) return std::nullopt;
    for (std::size_t i = at; i < at + expDigits; ++i) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000L);  // far past any double
    }
    if (negativeExponent) exponent = -exponent;
    at += expDigits;
  }
  if (at != text.size()) return std::nullopt;

  double value = 0.0;
  const char* first = text.data() + mantissaStart;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // The double range spans about 10^-324 .. 10^308, so the position of the
    // first significant digit tells overflow from underflow.
    const std::string_view mantissa = text.substr(mantissaStart, intDigits + (fracDigits ? 1 + fracDigits : 0));
    const std::size_t firstSignificant = mantissa.find_first_of("123456789");
    long magnitude = exponent;
    if (firstSignificant != std::string_view::npos) {
      magnitude += static_cast<long>(intDigits) - static_cast<long>(firstSignificant) -
                   (firstSignificant > intDigits ? 0 : 1);
    }
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != last) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// JSON numbers and numeric texts; nullopt for everything else.
std::optional<double> NumericValue(const Node* node) {
  if (!node) return std::nullopt;
  if (node->is_number()) return node->get<double>();
  if (node->is_string()) return ReadDecimal(node->get_ref<const std::string&>());
  return std::nullopt;
}

std::int32_t TruncateToInt32(double value) {
  constexpr double kAboveMax = 2147483648.0;   // truncates to just past the top
  constexpr double kBelowMin = -2147483649.0;  // truncates to just past the bottom
  if (std::isnan(value)) return 0;
  if (value >= kAboveMax) return std::numeric_limits<std::int32_t>::max();
  if (value <= kBelowMin) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

template <class Integer>
std::int32_t ClampToInt32(Integer value) {
  using Limits = std::numeric_limits<std::int32_t>;
  if (std::cmp_greater(value, Limits::max())) return Limits::max();
  if (std::cmp_less(value, Limits::min())) return Limits::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<Json> Json::Parse(std::string_view text) {
  bool tooDeep = false;
  const Node::parser_callback_t limitDepth = [&tooDeep](int depth, Node::parse_event_t event, Node&) {
    // depth counts the containers around the one being opened
    const bool opens = event == Node::parse_event_t::object_start || event == Node::parse_event_t::array_start;
    if (opens && depth >= kMaxDepth) tooDeep = true;
    return !tooDeep;
  };
  try {
    auto root = std::make_shared<Node>(Node::parse(text.begin(), text.end(), limitDepth, false));
    if (tooDeep || root->is_discarded()) return std::nullopt;
    return Json(std::shared_ptr<const void>(std::move(root)));
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // exceptions are switched off above; this is a second fence
  }
}

Json Json::operator[](std::string_view key) const {
  const Node* node = NodeOf(node_);
  if (!node || !node->is_object()) return Json();
  const auto found = node->find(key);
  if (found == node->end()) return Json();
  return Json(std::shared_ptr<const void>(node_, &*found));
}

Json Json::operator[](std::size_t index) const {
  const Node* node = NodeOf(node_);
  if (!node || !node->is_array() || index >= node->size()) return Json();
  return Json(std::shared_ptr<const void>(node_, &(*node)[index]));
}

std::size_t Json::Size() const {
  const Node* node = NodeOf(node_);
  return node && node->is_structured() ? node->size() : 0;
}

std::vector<std::string> Json::Keys() const {
  std::vector<std::string> keys;
  const Node* node = NodeOf(node_);
  if (!node || !node->is_object()) return keys;
  keys.reserve(node->size());
  for (const auto& item : node->items()) keys.push_back(item.key());
  return keys;
}

bool Json::IsNull() const { return node_ && NodeOf(node_)->is_null(); }
bool Json::IsObject() const { return node_ && NodeOf(node_)->is_object(); }
bool Json::IsArray() const { return node_ && NodeOf(node_)->is_array(); }
bool Json::IsString() const { return node_ && NodeOf(node_)->is_string(); }
bool Json::IsNumber() const { return node_ && NodeOf(node_)->is_number(); }
bool Json::IsBool() const { return node_ && NodeOf(node_)->is_boolean(); }

std::optional<std::string> Json::Text() const {
  const Node* node = NodeOf(node_);
  if (!node || !node->is_string()) return std::nullopt;
  return node->get<std::string>();
}

std::int32_t Json::Int() const {
  const Node* node = NodeOf(node_);
  // Whole JSON numbers are clamped directly: through a double, 64-bit values
  // would lose their low digits before clamping.
  if (node && node->is_number_unsigned()) return ClampToInt32(node->get<std::uint64_t>());
  if (node && node->is_number_integer()) return ClampToInt32(node->get<std::int64_t>());
  const std::optional<double> value = NumericValue(node);
  return value ? TruncateToInt32(*value) : 0;
}

double Json::Number() const {
  const std::optional<double> value = NumericValue(NodeOf(node_));
  if (!value || std::isnan(*value)) return 0.0;
  constexpr double kMax = std::numeric_limits<double>::max();
  return std::clamp(*value, -kMax, kMax);
}

bool Json::Truth() const {
  const Node* node = NodeOf(node_);
  if (!node || node->is_null()) return false;
  if (node->is_boolean()) return node->get<bool>();
  if (node->is_string()) {
    const std::string& text = node->get_ref<const std::string&>();
    const std::string_view word = Trim(text);
    if (EqualsIgnoringCase(word, "true")) return true;
    if (EqualsIgnoringCase(word, "false")) return false;
    return !text.empty();
  }
  return true;
}

std::string Json::Dump() const {
  const Node* node = NodeOf(node_);
  if (!node) return "null";
  // Parsed text is valid UTF-8 already; replacing keeps Dump from throwing regardless.
  return node->dump(-1, ' ', false, Node::error_handler_t::replace);
}

}  // namespace tarvix::platform
