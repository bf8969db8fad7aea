// One square unit of a block. It has no fields: its cell is the cell of its world position.
#pragma once

#include "platform/core/component.h"

namespace tarvix {

class BlockUnit : public platform::ComponentOf<BlockUnit> {
 public:
  static constexpr std::string_view kTypeName = "BlockUnit";
};

}  // namespace tarvix
