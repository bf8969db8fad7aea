#!/usr/bin/env bash
# Soak test: the autoplay bot plays GAMES games in a row (default 1000) in the
# game built with AddressSanitizer and UndefinedBehaviorSanitizer. Prints the
# games played, the sanitizer reports, and the resident memory after the first
# game (warmed up) and after the last: flat is the goal. Exits 1 on a report,
# a failed run, or a game count short of GAMES.
#   bash scripts/soak.sh [GAMES] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
games="${1:-1000}"
seed="${2:-1}"
if ! [[ "$games" =~ ^[0-9]+$ && "$seed" =~ ^[0-9]+$ ]] || ((games < 1)); then
  echo "usage: scripts/soak.sh [GAMES] [SEED]   (whole numbers, GAMES 1 or more)" >&2
  exit 2
fi

bash scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)" --target tarvix_headless

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkfifo "$work/out"
# A small quarantine, so that resident memory shows the game's own use rather
# than freed blocks the sanitizer holds back (256 MB by default).
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=16"
export UBSAN_OPTIONS="print_stacktrace=1"
./build/asan/tarvix-headless --headless --autoplay --games "$games" --seed "$seed" --data-dir "$work/data" \
  >"$work/out" 2>"$work/err" &
pid=$!

# Empty once the game has ended (a finished process has no resident set).
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true; }
played=0
start="?"
end="?"
endGame=0
summary=""
started=$(date +%s)
while IFS= read -r line; do
  case "$line" in
    "game "*)
      played=$((played + 1))
      sample=$(rss)
      if [[ -n "$sample" ]]; then
        if ((played == 1)); then start=$sample; fi
        end=$sample
        endGame=$played
        if ((played % 100 == 0)); then echo "  $played games, resident ${sample} KB"; fi
      fi
      ;;
    summary:*) summary=$line ;;
  esac
done <"$work/out"
set +e
wait "$pid"
status=$?
set -e
seconds=$(($(date +%s) - started))

reports=$(grep -cE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work/err" || true)
echo "${summary:-summary: none}"
echo "soak: games $played of $games in ${seconds} s, sanitizer reports $reports, exit $status"
echo "soak: resident memory ${start} KB after game 1, ${end} KB after game $endGame"
if ((reports > 0 || status != 0 || played != games)); then
  echo "soak: FAILED; the game's standard error:" >&2
  head -c 20000 "$work/err" >&2
  exit 1
fi
