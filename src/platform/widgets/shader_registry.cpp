#include "platform/widgets/shader_registry.h"

namespace tarvix::platform {

ShaderRegistry::ShaderRegistry() {
  Register({std::string(kDefaultText), 0.0f, 0x000000ffu, true});
  // Score-style text: the same sharp glyphs with a soft dark rim, so it reads on
  // any background.
  Register({std::string(kDistanceFieldText), 0.06f, 0x00000099u, true});
  // Text over the board's cells, whatever their colour: a firm dark rim.
  Register({std::string(kOutlinedText), 0.08f, 0x0b1020e6u, true});
}

void ShaderRegistry::Register(TextRenderMode mode) {
  for (TextRenderMode& m : modes_) {
    if (m.name == mode.name) {
      m = std::move(mode);
      return;
    }
  }
  modes_.push_back(std::move(mode));
}

const TextRenderMode* ShaderRegistry::Find(std::string_view name) const {
  for (const TextRenderMode& m : modes_) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

const TextRenderMode& ShaderRegistry::ForText(std::string_view name) const {
  const TextRenderMode* m = name.empty() ? nullptr : Find(name);
  return m ? *m : modes_.front();
}

}  // namespace tarvix::platform
