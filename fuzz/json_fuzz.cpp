// The JSON reader on any bytes: it parses or refuses, never crashes, and what
// it parses reads back the same after a round trip through its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json/json.h"

namespace {

using tarvix::platform::Json;

// Reads every node the way the game does, to the reader's depth cap.
void Walk(const Json& node, int depth) {
  (void)node.Int();
  (void)node.Number();
  (void)node.Truth();
  (void)node.Text();
  if (depth > Json::kMaxDepth) std::abort();
  for (std::size_t i = 0; i < node.Size() && node.IsArray(); ++i) Walk(node[i], depth + 1);
  for (const auto& key : node.Keys()) Walk(node[key], depth + 1);
  (void)node["mainData"]["devGameName"].Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Json> doc = Json::Parse(text);
  if (!doc) return 0;
  Walk(*doc, 1);
  const std::string dumped = doc->Dump();
  const std::optional<Json> again = Json::Parse(dumped);
  if (!again || again->Dump() != dumped) std::abort();  // the dump is the reader's own valid text
  return 0;
}
