#!/usr/bin/env bash
# The bot's games per second on this machine and in the arm64 build under qemu
# (run scripts/cross-arm64.sh first). The factor between them is the emulator's
# cost, not the game's: a phone runs the arm64 build natively.
#   bash bench/cross_arm64_speed.sh [GAMES]     (default 200, seed 1)
set -euo pipefail
cd "$(dirname "$0")/.."
games="${1:-200}"
rate() {  # PROGRAM: games per second from the bot's summary line, best of 3
  local best=0 r
  for _ in 1 2 3; do
    r=$("$1" --headless --autoplay --games "$games" --seed 1 | sed -nE 's/.*games per second ([0-9.]+)$/\1/p')
    best=$(awk -v a="$best" -v b="$r" 'BEGIN { print (b > a ? b : a) }')
  done
  echo "$best"
}
native=$(rate build/dev/tarvix-headless)
emulated=$(rate build/cross-arm64/qemu-launchers/tarvix-headless)
echo "bot, $games games: x86-64 native $native games/s, arm64 under qemu $emulated games/s," \
  "factor $(awk -v a="$native" -v b="$emulated" 'BEGIN { printf "%.1f", a / b }')"
