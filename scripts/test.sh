#!/usr/bin/env bash
# Builds what the tests need with warnings as errors and runs every test; then builds
# the game and the test binary with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the unit and scenario tests a second time, so that a memory error or
# undefined behaviour fails the run. TARVIX_PRESET picks the first preset (dev);
# TARVIX_SANITIZE=0 skips the second run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# What stands in the source tree before the run (a developer's own changes
# included): a build and its tests add nothing to it, everything they make
# stays in build/.
tree_files() { git status --porcelain --ignored 2>/dev/null | grep -v '^!! build/$' || true; }
tree_before="$(tree_files)"
preset="${TARVIX_PRESET:-dev}"
cmake --preset "$preset" >/dev/null
# What the tests run and install (tests/CMakeLists.txt): the benchmarks are
# built by the preset's default target, not here.
cmake --build --preset "$preset" -j "$(nproc)" --target tarvix_tested
ctest --preset "$preset" -j 2

if [[ "${TARVIX_SANITIZE:-1}" != 0 && "$preset" != asan ]]; then
  echo "== the tests again, under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake --preset asan >/dev/null
  # The headless game and the test binary only: no benchmarks, no window.
  cmake --build --preset asan -j "$(nproc)" --target tarvix_headless tarvix_tests
  # The game and the unit and scenario tests only: the SDL front end's tests (not
  # built here) and the packaging tests, which install the whole build, stay out.
  # LeakSanitizer's own tracer (GCC 12's) now and then crashes while it scans a
  # thread's dynamic TLS at exit, after a test has passed: a test that fails is
  # run once more. A real report repeats, since the tests are deterministic.
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --preset asan -j 2 -E '_NOT_BUILT$' -LE '^packaging$' --repeat until-pass:2
fi

tree_after="$(tree_files)"
if [[ "$tree_after" != "$tree_before" ]]; then
  echo "the build or its tests wrote into the source tree:"
  diff <(echo "$tree_before") <(echo "$tree_after") || true
  exit 1
fi
