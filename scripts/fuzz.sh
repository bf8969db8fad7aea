#!/usr/bin/env bash
# Fuzzes the readers of outside input, each harness in fuzz/ (NAME_fuzz.cpp)
# for SECONDS (default 60), under AddressSanitizer and UndefinedBehaviorSanitizer:
# the JSON reader, the preference store, the input script, the content loader,
# release records, the code module container, the main document, the game
# values document, the asset bundle (a template inside a valid bundle, and raw
# zip bytes), the saved game and the analytics queue file. Prints, per harness,
# the executions and the findings; exits 1 when anything was found.
#   bash scripts/fuzz.sh [SECONDS] [HARNESS...]     (no names: every harness)
# Findings (crashing inputs) are kept in build/fuzz/findings/HARNESS/; replay
# one with build/fuzz/fuzz/tarvix_fuzz_HARNESS FILE. The corpus grown by each
# run is kept in build/fuzz/corpus/HARNESS/ and reused by the next run; the
# committed seeds in fuzz/corpus/HARNESS/ are read, never written. To add a
# seed, minimise it first (tarvix_fuzz_HARNESS -minimize_crash=1, or
# -merge=1 into an empty folder) and keep it small.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [SECONDS] [HARNESS...]   (a whole number of seconds per harness, 1 or more)" >&2
  exit 2
fi
shift || true

all=()
for source in fuzz/*_fuzz.cpp; do
  name="${source#fuzz/}"
  all+=("${name%_fuzz.cpp}")
done
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then harnesses=("${all[@]}"); fi
for name in "${harnesses[@]}"; do
  if [[ ! -f "fuzz/${name}_fuzz.cpp" ]]; then
    echo "no harness $name (there are: ${all[*]})" >&2
    exit 2
  fi
done

bash scripts/install-deps.sh
# clang and its libFuzzer runtime, needed only here.
need=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${TARVIX_FUZZ_JOBS:-$(nproc)}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
total=0
for name in "${harnesses[@]}"; do
  corpus="build/fuzz/corpus/$name"
  findings="build/fuzz/findings/$name"
  mkdir -p "$corpus" "$findings"
  log="build/fuzz/$name.log"
  set +e
  "build/fuzz/fuzz/tarvix_fuzz_$name" "$corpus" "fuzz/corpus/$name" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict=fuzz/tarvix.dict -artifact_prefix="$findings/" >"$log" 2>&1
  status=$?
  set -e
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  found=$(find "$findings" -type f | wc -l)
  total=$((total + found))
  echo "$name: ${executions:-?} executions in ${seconds} s, findings $found (exit $status; log $log)"
  if ((status != 0 && found == 0)); then
    echo "  the harness stopped without a finding: see $log" >&2
    total=$((total + 1))
  fi
done
if ((total)); then
  echo "fuzz: findings in build/fuzz/findings/"
  exit 1
fi
echo "fuzz: no findings"
