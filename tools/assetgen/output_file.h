// The generator's output files: made whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarvix::assetgen {

// Writes the bytes to `file`, making its folder; throws std::runtime_error when it cannot.
void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace tarvix::assetgen
