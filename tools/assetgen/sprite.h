// Sprites drawn from recipes: layers of shapes (rounded rects, circles,
// polygons, stars, lines, curves, arcs, stripes, text) filled or stroked with
// colours, gradients or noise, composited with anti-aliased edges.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assetgen/picture.h"

namespace tarvix::assetgen {

struct SpriteOptions {
  std::filesystem::path recipeRoot;  // "use" files are found relative to it
  std::filesystem::path fontDir;     // "font" names are found in it
  // When set, the picture is drawn at this many pixels (width, height) in
  // place of the recipe's "size": the view stays, so the art scales. Icons
  // are drawn from one recipe at every size a desktop asks for.
  std::optional<std::pair<int, int>> size = std::nullopt;
};

struct SpriteResult {
  std::string name;  // the manifest's sprite name
  Picture picture;
  std::vector<std::filesystem::path> used;  // every recipe file read
};

// Throws RecipeError for a fault in a recipe.
SpriteResult RenderSprite(const std::filesystem::path& recipe, const SpriteOptions& options);

// The manifest name a sprite recipe makes, without drawing it.
std::string SpriteRecipeName(const std::filesystem::path& recipe);

}  // namespace tarvix::assetgen
