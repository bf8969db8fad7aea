#!/usr/bin/env bash
# A code module for the other processor is refused before anything of it is
# loaded, with a log line that says so, and the built-in game runs; the
# module for the game's own processor is taken. Each build's game is served a
# release (made by that build's publisher tool, signed with its key) on
# loopback, once with its own module and once with the other build's.
#   foreign_module_test.sh HOST_BUILD_DIR ARM64_BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
host_build="$(cd "$1" && pwd)"
arm_build="$(cd "$2" && pwd)"
work=$(mktemp -d)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www" >"$work/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port=$(sed -nE 's/.*port ([0-9]+).*/\1/p' "$work/server.log" | head -1)
  [[ -n "$port" ]] && break
  sleep 0.1
done
[[ -n "$port" ]] || { echo "the loopback server did not start" >&2; exit 1; }
failed=0

# offer NAME GAME PUBLISH KEY MODULE EXPECTED_SOURCE EXPECTED_LOG
offer() {
  local name=$1 game=$2 publish=$3 key=$4 module=$5 source=$6 says=$7
  local release="$work/www/$name" data="$work/data-$name"
  "$publish" release --key "$key" --base-url "http://127.0.0.1:$port/$name" \
    --bundle-version 1 --module-version 1 --module "$module" "$release" >/dev/null
  "$game" --headless --edition korvel --main-url "http://127.0.0.1:$port/$name/main.json" --data-dir "$data" \
    --run-for 8 --log --dump "$work/$name.json" >/dev/null 2>"$work/$name.log"
  if ! grep -q "\"source\": \"$source\"" "$work/$name.json"; then
    echo "FAILED $name: the game did not run the $source controller" >&2
    grep -A3 '"module"' "$work/$name.json" >&2 || true
    failed=1
  elif ! grep -qF "$says" "$work/$name.log"; then
    echo "FAILED $name: no log line \"$says\"" >&2
    cat "$work/$name.log" >&2
    failed=1
  else
    echo "ok $name: $(grep -F "$says" "$work/$name.log" | head -1)"
  fi
}

arm_game="$arm_build/qemu-launchers/tarvix-headless"
arm_publish="$arm_build/qemu-launchers/tarvix-publish"
offer arm-own "$arm_game" "$arm_publish" "$arm_build/dev-keys/module.key" \
  "$arm_build/libtarvix_game_module.so" module "code module loaded"
offer arm-offered-x86 "$arm_game" "$arm_publish" "$arm_build/dev-keys/module.key" \
  "$host_build/libtarvix_game_module.so" built-in "built for x86_64, and this game runs on aarch64"
offer x86-offered-arm "$host_build/tarvix-headless" "$host_build/tarvix-publish" "$host_build/dev-keys/module.key" \
  "$arm_build/libtarvix_game_module.so" built-in "built for aarch64, and this game runs on x86_64"
exit "$failed"
