/*
 * Keeps the current BlockHost in the engine's service registry rather than in a global, so each
 * engine has its own.
 */
#include "board/block_host.h"

#include "platform/engine.h"

namespace tarvix {

BlockHost* BlockHost::Current(platform::Engine& engine) { return engine.Services().Find<BlockHost>(); }

void BlockHost::Offer(platform::Engine& engine, BlockHost* host, const platform::Component* owner) {
  engine.Services().Provide(host, owner);
}

void BlockHost::Withdraw(platform::Engine& engine, BlockHost* host) { engine.Services().Withdraw(host); }

}  // namespace tarvix
