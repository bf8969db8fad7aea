#!/usr/bin/env bash
# The same seed and the same input give the same game on x86-64 and on arm64:
# the bot's per-game lines, and the final dump of a scripted game and of the
# bot's games, compared byte for byte between this machine's build and the
# arm64 build (run through qemu).
#   same_game_test.sh HOST_BUILD_DIR ARM64_BUILD_DIR
# Left out of the comparison: the summary line's frames and games per second
# (how fast the machine ran) and the dump's preferences.AnalyticsClientId (a
# random id made once per data folder, different on every fresh run anywhere).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
host="$(realpath "$1")/tarvix-headless"
arm="$(realpath "$2")/qemu-launchers/tarvix-headless"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

same() {  # NAME FILE_A FILE_B
  if cmp -s "$2" "$3"; then
    echo "same on both processors: $1"
  else
    echo "DIFFERENT on x86-64 and arm64: $1" >&2
    diff "$2" "$3" | head -20 >&2
    failed=1
  fi
}
without_speed() { sed -E 's/, frames per second [0-9.]+, games per second [0-9.]+$//' "$1"; }
without_client_id() { grep -v '"AnalyticsClientId": ' "$1"; }

for build in host arm; do
  program=${!build}
  "$program" --headless --autoplay --games 20 --seed 1 >"$work/$build.bot"
  without_speed "$work/$build.bot" >"$work/$build.bot.lines"
  # The script writes dumps of its own into the folder it runs in: the run's, not the source tree.
  mkdir -p "$work/$build"
  (cd "$work/$build" && "$program" --headless --seed 7 --script "$root/examples/play.txt" --dump "$work/$build.script.json" >/dev/null)
  without_client_id "$work/$build.script.json" >"$work/$build.script"
  "$program" --headless --autoplay --games 5 --seed 2 --dump "$work/$build.bot.json" >/dev/null
  without_client_id "$work/$build.bot.json" >"$work/$build.botdump"
done
grep -q '^game 20: ' "$work/host.bot.lines" || { echo "the bot did not play 20 games" >&2; exit 1; }
same "the bot's 20 games with seed 1" "$work/host.bot.lines" "$work/arm.bot.lines"
same "examples/play.txt with seed 7, final dump" "$work/host.script" "$work/arm.script"
same "the bot's 5 games with seed 2, final dump" "$work/host.botdump" "$work/arm.botdump"
exit "$failed"
