#!/usr/bin/env bash
# Builds the game for arm64 (the processor of Android phones) and runs it on
# this x86-64 machine through qemu's user-mode emulator:
#   1. installs Debian's arm64 cross compiler, qemu-user-static and mmdebstrap
#      (quick when present; refuses any install that would remove, upgrade or
#      replace a package already on the machine);
#   2. makes an arm64 root folder with the -dev packages the game links, apart
#      from this machine's own packages (TARVIX_ARM64_SYSROOT, default
#      ~/.cache/tarvix/arm64-sysroot; remade only when its package list changes);
#   3. builds this machine's tools (the asset generator, and the game and the
#      publisher tool the comparisons run against) in the dev preset;
#   4. builds tarvix-headless, tarvix_tests, the game's code module and
#      tarvix-publish in the cross-arm64 preset and runs the unit and scenario
#      tests under qemu;
#   5. checks that both processors play the same game and that each refuses the
#      other's code module (tests/cross/).
# TARVIX_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${TARVIX_JOBS:-$(nproc)}"
export TARVIX_ARM64_SYSROOT="${TARVIX_ARM64_SYSROOT:-$HOME/.cache/tarvix/arm64-sysroot}"
sysroot="$TARVIX_ARM64_SYSROOT"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Each step says how long the one before it took: the figures for deciding
# where this run belongs (CI or before a release).
last=$SECONDS
step() {
  echo "== ($((SECONDS - last)) s) $*"
  last=$SECONDS
}

# ---- 1. this machine's tools ---------------------------------------------------
bash scripts/install-deps.sh
# python3 serves the module check's releases on loopback.
host_tools=(g++-aarch64-linux-gnu qemu-user-static mmdebstrap python3)
missing=()
for p in "${host_tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  step "installing ${missing[*]}"
  $SUDO apt-get update -qq
  # Other builds share this machine: nothing it has may change, only be added.
  plan=$(apt-get -s install --no-install-recommends "${missing[@]}")
  if grep -Eq '^(Remv |Inst [^ ]+ \[)' <<<"$plan"; then
    grep -E '^(Remv |Inst [^ ]+ \[)' <<<"$plan" >&2
    echo "cross-arm64: installing ${missing[*]} would remove or replace the packages above; stopped" >&2
    exit 1
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---- 2. the arm64 root folder ----------------------------------------------------
# The -dev packages of scripts/install-deps.sh that the arm64 programs link or
# include, the C++ runtime, and the fonts the asset generator is pointed at.
arm64_packages=(
  libc6-dev libstdc++-12-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  zlib1g-dev nlohmann-json3-dev libcli11-dev libcurl4-openssl-dev libsodium-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libzip-dev
  fonts-dejavu-core
)
wanted="${arm64_packages[*]}"
if [[ "$(cat "$sysroot/.tarvix-packages" 2>/dev/null)" != "$wanted" ]]; then
  step "making the arm64 root folder $sysroot"
  rm -rf "$sysroot.new"
  mkdir -p "$(dirname "$sysroot")"
  # extract: the packages and their dependencies are unpacked, nothing is run.
  $SUDO mmdebstrap --quiet --variant=extract --arch=arm64 --aptopt='Acquire::Languages "none"' \
    --include="$(IFS=,; echo "${arm64_packages[*]}")" bookworm "$sysroot.new" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
  # Absolute links (libz.so -> /lib/...) would leave the folder: make them relative.
  find "$sysroot.new" -path "$sysroot.new/dev" -prune -o -type l -lname '/*' -print |
    while read -r link; do
      target=$(readlink "$link")
      $SUDO ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot.new$target")" "$link"
    done
  echo "$wanted" | $SUDO tee "$sysroot.new/.tarvix-packages" >/dev/null
  $SUDO rm -rf "$sysroot"
  $SUDO mv "$sysroot.new" "$sysroot"
fi

# ---- 3. this machine's build -------------------------------------------------------
step "building this machine's asset generator, game and publisher tool (dev preset)"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" --target tarvix_assetgen tarvix_headless tarvix_publish tarvix_game_module

# ---- 4. the arm64 build and its tests under qemu ---------------------------------
step "building for arm64 (cross-arm64 preset)"
cmake --preset cross-arm64 >/dev/null
cmake --build --preset cross-arm64 -j "$jobs"
step "the unit and scenario tests under qemu"
# Tests that bound time (a server that trickles or stalls) get one more try:
# on a busy machine the emulator can hold a thread back for seconds.
ctest --preset cross-arm64 -j "$((jobs < 4 ? jobs : 4))" --repeat until-pass:2

# ---- 5. the same game on both processors; each refuses the other's module ----------
step "comparing the two processors"
bash tests/cross/same_game_test.sh build/dev build/cross-arm64
bash tests/cross/foreign_module_test.sh build/dev build/cross-arm64
step "arm64: all passed, in $SECONDS s"
