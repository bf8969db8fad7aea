// Reading JSON documents: the lenient reading rules game data relies on, and
// lookups through parts of a document that are not there.
#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarvix {
namespace {

using platform::Json;

// Parses small documents and checks what the nodes answer: lenient conversions, missing parts,
// order, dumping and refused text. Most tests get a document from ParseOrFail, step into it by key
// or index and read the result through accessors that return a default where a value does not fit.
// Steps can be chained without checks in between, because a step from a missing or unsuitable
// value gives another missing value. A node may also be kept after the document object it came
// from is gone.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
// The lower bound is written as -kDoubleMax in the cases, because min() of a floating-point type
// is its smallest positive normal value and not its most negative one.
constexpr double kDoubleMax = std::numeric_limits<double>::max();

// Records a failure for text that does not parse and goes on with a missing value, so the caller's
// checks still run and no empty optional is read.
Json ParseOrFail(const std::string& text) {
  std::optional<Json> doc = Json::Parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc.value_or(Json());
}

// Adds the quotes but escapes nothing, so the text must not hold quotes, backslashes or control
// characters.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TEST(JsonTest, ReadingRules) {
  struct Case {
    std::string value;  // JSON text of the value under test; empty: the key is absent
    std::int32_t asInt;
    double asNumber;
    // Set only for JSON strings, and then with the exact content including white space; numbers
    // and booleans are not turned into text.
    std::optional<std::string> asText;
    // False only for null, an absent key, false, the empty text and the word "false". The number
    // 0, the text "0" and an empty object all count as true.
    bool asTruth;
  };
  // The exponent's sign alone does not tell overflow from underflow.
  const std::string tinyWithPositiveExponent = "0." + std::string(340, '0') + "1e5";
  // The first text has its 1 in decimal place 341, so with e5 it stands for 1e-336, which is too
  // small for a double although the exponent is positive. This one is 1e320 times 1e-5, or 1e315,
  // which is too large although the exponent is negative.
  const std::string hugeWithNegativeExponent = "1" + std::string(320, '0') + "e-5";
  // Each row reads one value in all four ways. "-2.9" gives -2, as truncation drops the fraction
  // and does not round down. A text must be a number from end to end apart from white space around
  // it: " -3.7e1 " gives -37, while "5abc" gives 0 and not 5.
  const Case cases[] = {
      // numbers are truncated toward zero
      {"2.9", 2, 2.9, std::nullopt, true},
      {"-2.9", -2, -2.9, std::nullopt, true},
      {"5.9", 5, 5.9, std::nullopt, true},
      {"0", 0, 0.0, std::nullopt, true},
      {"-7", -7, -7.0, std::nullopt, true},
      // and clamped to the int32 range, whole or not
      {"2147483647", kIntMax, 2147483647.0, std::nullopt, true},
      {"2147483647.9", kIntMax, 2147483647.9, std::nullopt, true},
      {"-2147483648.9", kIntMin, -2147483648.9, std::nullopt, true},
      {"3e10", kIntMax, 3e10, std::nullopt, true},
      {"-3e10", kIntMin, -3e10, std::nullopt, true},
      {"9223372036854775807", kIntMax, 9223372036854775807.0, std::nullopt, true},
      {"-9223372036854775808", kIntMin, -9223372036854775808.0, std::nullopt, true},
      {"18446744073709551615", kIntMax, 18446744073709551615.0, std::nullopt, true},
      // texts holding numbers in invariant notation read as those numbers
      {"\"5\"", 5, 5.0, "5", true},
      {"\" 3 \"", 3, 3.0, " 3 ", true},
      {"\"3.5e1\"", 35, 35.0, "3.5e1", true},
      {"\" -3.7e1 \"", -37, -37.0, " -3.7e1 ", true},
      {"\"+4.5\"", 4, 4.5, "+4.5", true},
      {"\"\\t.5\\n\"", 0, 0.5, "\t.5\n", true},
      {"\"7.\"", 7, 7.0, "7.", true},
      {"\"2E+2\"", 200, 200.0, "2E+2", true},
      {"\"0\"", 0, 0.0, "0", true},
      {"\"99999999999\"", kIntMax, 99999999999.0, "99999999999", true},
      // beyond the double range: clamped when too large, zero when too small
      {"\"1e400\"", kIntMax, kDoubleMax, "1e400", true},
      {"\"-1e400\"", kIntMin, -kDoubleMax, "-1e400", true},
      {"\"1e-400\"", 0, 0.0, "1e-400", true},
      {Quoted(tinyWithPositiveExponent), 0, 0.0, tinyWithPositiveExponent, true},
      {Quoted(hugeWithNegativeExponent), kIntMax, kDoubleMax, hugeWithNegativeExponent, true},
      // other texts are not numbers, but non-empty ones pass the truth test
      {"\"abc\"", 0, 0.0, "abc", true},
      {"\"3,5\"", 0, 0.0, "3,5", true},
      {"\"3 5\"", 0, 0.0, "3 5", true},
      {"\"0x10\"", 0, 0.0, "0x10", true},
      {"\"inf\"", 0, 0.0, "inf", true},
      {"\"nan\"", 0, 0.0, "nan", true},
      {"\"1e\"", 0, 0.0, "1e", true},
      {"\".\"", 0, 0.0, ".", true},
      {"\"-\"", 0, 0.0, "-", true},
      {"\"5abc\"", 0, 0.0, "5abc", true},
      {"\"  \"", 0, 0.0, "  ", true},
      {"\"\"", 0, 0.0, "", false},
      // boolean words, any letter case, white space around ignored
      {"\"TRUE\"", 0, 0.0, "TRUE", true},
      {"\" false \"", 0, 0.0, " false ", false},
      {"\"False\"", 0, 0.0, "False", false},
      {"\"fAlSe\"", 0, 0.0, "fAlSe", false},
      {"\"falsey\"", 0, 0.0, "falsey", true},
      {"true", 0, 0.0, std::nullopt, true},
      {"false", 0, 0.0, std::nullopt, false},
      // null, absent keys and containers
      {"null", 0, 0.0, std::nullopt, false},
      {"", 0, 0.0, std::nullopt, false},
      {"{}", 0, 0.0, std::nullopt, true},
      {"[5]", 0, 0.0, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Only the start is shown, since two of the texts are over 300 characters long, and an absent
    // key gets a label because its text is empty.
    SCOPED_TRACE(c.value.empty() ? std::string("(absent)") : c.value.substr(0, 60));
    // An empty value gives a document without the key; any other is placed under "value", so every
    // row is read through a key lookup.
    const Json doc = ParseOrFail(c.value.empty() ? "{}" : "{\"value\": " + c.value + "}");
    const Json value = doc["value"];
    EXPECT_EQ(value.Int(), c.asInt);
    // Allows a difference of a few units in the last place between the parsed number and the
    // compiler's literal.
    EXPECT_DOUBLE_EQ(value.Number(), c.asNumber);
    // Compares optionals, so an empty text and no text at all count as different.
    EXPECT_EQ(value.Text(), c.asText);
    EXPECT_EQ(value.Truth(), c.asTruth);
  }
}

TEST(JsonTest, WhatIsNotThereReadsAsMissingAtAnyDepth) {
  const Json doc = ParseOrFail(R"({"Info": {"Version": 3}, "list": [1, "two"], "name": "x", "nothing": null})");
  // Every row ends in a missing value by a different way: an absent key, a step of the wrong kind
  // for the value, an index past the end or a node that was not taken from a document. The text
  // key "0" is not accepted as an index into an array.
  const struct {
    const char* name;
    Json value;
  } cases[] = {
      {"missing key", doc["mainData"]},
      {"below a missing key", doc["mainData"]["x"]["y"]},
      {"index into a missing value", doc["mainData"][0]},
      {"key of an array", doc["list"]["0"]},
      {"key of a text", doc["name"]["x"]},
      {"key of a number", doc["Info"]["Version"]["x"]},
      {"key below null", doc["nothing"]["x"]},
      {"index of an object", doc["Info"][0]},
      {"index past the end", doc["list"][2]},
      {"index into a text", doc["name"][0]},
      {"default-made", Json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.value.IsMissing());
    // Missing is a state of its own, so none of the type tests may answer true for it, not even
    // the one for null.
    EXPECT_FALSE(c.value.IsNull() || c.value.IsObject() || c.value.IsArray() || c.value.IsString() ||
                 c.value.IsNumber() || c.value.IsBool());
    EXPECT_EQ(c.value.Int(), 0);
    EXPECT_EQ(c.value.Number(), 0.0);
    EXPECT_EQ(c.value.Text(), std::nullopt);
    EXPECT_FALSE(c.value.Truth());
    EXPECT_EQ(c.value.Size(), 0u);
    EXPECT_TRUE(c.value.Keys().empty());
    // Dump writes a missing value just as it writes null, so the two can be told apart only
    // through IsMissing and IsNull.
    EXPECT_EQ(c.value.Dump(), "null");
  }
  // A JSON null is there, unlike a missing key.
  EXPECT_TRUE(doc["nothing"].IsNull());
  EXPECT_FALSE(doc["nothing"].IsMissing());
}

TEST(JsonTest, DocumentWithoutMainDataLeavesEveryValueAtItsDefault) {
  // The way the game reads its main document: every key through "mainData".
  const Json doc = ParseOrFail(R"({"gameTitle": "Not here", "Version": 5, "sound": true})");
  // Three of the keys read below exist at the top level of the document. They must still come out
  // as missing, because a missing node does not fall back to the level above.
  const Json mainData = doc["mainData"];
  for (const char* key : {"gameTitle", "Version", "sound", "devGameName"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(mainData[key].IsMissing());
    EXPECT_EQ(mainData[key].Text(), std::nullopt);
    EXPECT_EQ(mainData[key].Int(), 0);
    EXPECT_FALSE(mainData[key].Truth());
  }
}

TEST(JsonTest, WalksObjectsAndArraysInDocumentOrder) {
  const Json doc = ParseOrFail(R"({"zeta": [10, "20", {"deep": "yes"}], "alpha": {}, "mid": 1, "alpha": {"k": 2}})");
  // "alpha" appears twice but is listed once, in the place where it first appeared, while its
  // value comes from the second appearance.
  EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(doc.Size(), 3u);
  EXPECT_EQ(doc["alpha"]["k"].Int(), 2) << "the last of duplicate keys wins";

  const Json list = doc["zeta"];
  ASSERT_TRUE(list.IsArray());
  EXPECT_EQ(list.Size(), 3u);
  EXPECT_EQ(list[0].Int(), 10);
  // Texts inside arrays follow the same number rules as values under a key.
  EXPECT_EQ(list[1].Int(), 20);
  EXPECT_EQ(list[2]["deep"].Text(), "yes");
  EXPECT_EQ(doc["mid"].Size(), 0u) << "a number has no elements";
  EXPECT_TRUE(doc["zeta"].Keys().empty()) << "an array has no keys";
}

TEST(JsonTest, NodeKeepsItsDocumentAlive) {
  Json deep;
  {
    const Json doc = ParseOrFail(R"({"a": {"b": ["first", "second"]}})");
    // The document object goes out of scope right after this, so the node itself has to keep the
    // data it reads from.
    deep = doc["a"]["b"];
  }
  EXPECT_EQ(deep[1].Text(), "second");
  const Json copy = deep;
  // Letting go of one node must not take the data away from another node copied from it.
  deep = Json();
  EXPECT_EQ(copy.Dump(), R"(["first","second"])");
}

TEST(JsonTest, DumpIsCompactAndKeepsDocumentOrder) {
  // White space between tokens is dropped, while the escaped quote inside the text has to be
  // escaped again on output.
  const Json doc = ParseOrFail(" { \"b\" : [ 1 , 2.5 , \"x\\\"y\" ] ,\n \"a\" : null , \"c\": true } ");
  EXPECT_EQ(doc.Dump(), R"({"b":[1,2.5,"x\"y"],"a":null,"c":true})");
  // Dump gives a text as JSON, with its quotes and escapes, where Text would give the bare
  // content.
  EXPECT_EQ(doc["b"][2].Dump(), R"("x\"y")");
}

TEST(JsonTest, ParseAcceptsOnlyOneValidValue) {
  // Any kind of value may stand at the top, with white space around it, but there must be exactly
  // one. Nesting is accepted up to exactly kMaxDepth levels and refused one level beyond, and the
  // long run of open brackets must come back as an ordinary refusal as well.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"{}", true},
      {"  [1, 2]\n", true},
      {"3", true},
      {"\"text\"", true},
      {"null", true},
      {"", false},
      {"   ", false},
      {"{", false},
      {R"({"a": })", false},
      {"[1, 2,]", false},
      {"{'a': 1}", false},
      {R"({"a": 1} x)", false},
      {"{} {}", false},
      {"NaN", false},
      {"// note\n{}", false},
      {"\"\xff\"", false},  // not UTF-8
      {std::string(Json::kMaxDepth, '[') + std::string(Json::kMaxDepth, ']'), true},
      {std::string(Json::kMaxDepth + 1, '[') + std::string(Json::kMaxDepth + 1, ']'), false},
      {std::string(100000, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(Json::Parse(c.text).has_value(), c.valid);
  }
  // The optional tells whether the text was valid and the node tells what it holds, so a parsed
  // null is a present result.
  EXPECT_TRUE(Json::Parse("null")->IsNull()) << "a null document is there";
}

}  // namespace
}  // namespace tarvix
