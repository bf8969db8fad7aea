#!/usr/bin/env bash
# Builds the game and starts it. Arguments are passed to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tarvix
exec ./build/release/tarvix "$@"
