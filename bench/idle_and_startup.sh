#!/usr/bin/env bash
# What a player's machine pays for the game, measured the way the player meets
# it: the program in a real window (under Xvfb), its processor time read from
# /proc, its start-up timed from the moment it is launched.
#
#   bench/idle_and_startup.sh [BUILD_DIR] [IDLE_SECONDS] [RUNS]
#
# Prints, for a 540x960 and a 1080x1920 window:
#   - the share of one core the home screen takes when left alone, and the
#     game screen with no input;
#   - launch to first frame shown in the window (median of RUNS launches), and
#     of that the part before the program's own code runs (mapping and linking
#     its libraries);
#   - launch to the screenshot saved and the program gone, in screenshot mode.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
idle="${2:-20}"
runs="${3:-7}"
program="$build/tarvix"
[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, big enough for the 1080x1920 window.
for n in $(seq 90 140); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1200x2000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 0.5
  if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
  xvfb_pid=""
done
[[ -n "$xvfb_pid" ]] || { echo "no Xvfb display could start" >&2; exit 1; }
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

ticks=$(getconf CLK_TCK)
# utime + stime of the whole process (every thread), in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The share of one core the program takes over `idle` seconds, once it has settled.
idle_share() {
  local size=$1 script=$2
  local data="$work/data-idle-$size-$RANDOM"
  local args=(--window "$size" --seed 7 --data-dir "$data")
  [[ -n "$script" ]] && args+=(--script "$script")
  "$program" "${args[@]}" >/dev/null 2>&1 &
  local pid=$!
  sleep 4  # start-up, the loading screen's fade, the first screen's animations
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
  sleep "$idle"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  awk -v c=$((c1 - c0)) -v t="$ticks" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 100 * c / t / (b - a) }'
}

# Launch to the first frame in the window, and launch to the program's own
# start, in ms: the program says when it showed the frame, and how long after
# its start (with --log).
first_frame_ms() {
  local size=$1
  local log="$work/first.log"
  local start
  start=$(date +%s.%N)
  "$program" --window "$size" --seed 7 --data-dir "$work/data-start" --log --run-for 1 >/dev/null 2>"$log" || true
  local line shown after
  line=$(grep -m1 '^tarvix: first frame shown at' "$log" || true)
  shown=$(sed -n 's/^tarvix: first frame shown at \([0-9.]*\) s.*/\1/p' <<<"$line")
  after=$(sed -n 's/.*, \([0-9.]*\) ms after the program.s start.*/\1/p' <<<"$line")
  [[ -n "$shown" && -n "$after" ]] || { echo "no first-frame line in the log" >&2; cat "$log" >&2; return 1; }
  awk -v a="$start" -v b="$shown" -v m="$after" 'BEGIN { t = 1000 * (b - a); printf "%.1f %.1f\n", t, t - m }'
}

# Launch to the screenshot saved and the program gone, in ms.
screenshot_ms() {
  local size=$1
  local start end
  start=$(date +%s.%N)
  "$program" --window "$size" --seed 7 --data-dir "$work/data-shot" --screenshot "$work/shot.png" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", 1000 * (b - a) }'
}

printf '0.5 click playButton\n' >"$work/play.txt"

echo "program: $program, idle over ${idle} s, start-up: median of $runs launches"
for size in 540x960 1080x1920; do
  home=$(idle_share "$size" "")
  game=$(idle_share "$size" "$work/play.txt")
  starts=$(for _ in $(seq "$runs"); do first_frame_ms "$size"; done)
  first=$(awk '{ print $1 }' <<<"$starts" | median)
  premain=$(awk '{ print $2 }' <<<"$starts" | median)
  shot=$(for _ in $(seq "$runs"); do screenshot_ms "$size"; done | median)
  printf '%-9s  idle home %5s %% of a core   idle game %5s %% of a core   first frame %6s ms (before main %5s ms)   screenshot %6s ms\n' \
    "$size" "$home" "$game" "$first" "$premain" "$shot"
done
