#!/usr/bin/env bash
# Kill test: starts the game TRIALS times (default 100) on one data folder and
# kills it (SIGKILL) at a random moment while it writes: every frame of the
# script flips the sound switch, which saves the preference store, and every
# half second it writes a dump. After each kill it checks that the preference
# file is whole (the game itself reads it, and would set a damaged one aside)
# and the dump is whole, and that the next start leaves no temporary file.
#   bash scripts/kill-test.sh [TRIALS]
set -euo pipefail
cd "$(dirname "$0")/.."
trials="${1:-100}"
if ! [[ "$trials" =~ ^[0-9]+$ ]] || ((trials < 1)); then
  echo "usage: scripts/kill-test.sh [TRIALS]   (a whole number, 1 or more)" >&2
  exit 2
fi

bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target tarvix_headless
bin=./build/dev/tarvix-headless

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/data"
script="$work/flip.txt"
dump="$work/dump.json"
for ((frame = 1; frame <= 3600; frame++)); do
  printf '%d.%04d click soundButton\n' $((frame / 60)) $(((frame % 60) * 10000 / 60)) >>"$script"
  if ((frame % 30 == 0)); then printf '%d.%04d dump %s\n' $((frame / 60)) $(((frame % 60) * 10000 / 60)) "$dump" >>"$script"; fi
done

temporaries() { find "$data" -name '*.tmp-*' | wc -l; }
killed=0
leftByKill=0
torn=0
left=0
failedStarts=0
for ((trial = 1; trial <= trials; trial++)); do
  # 30 to 600 ms: past start-up, into the writes.
  delay=$(printf '0.%03d' $((30 + RANDOM % 570)))
  set +e
  # (braces: the shell's own "Killed" notice goes to /dev/null too)
  { timeout -s KILL "$delay" "$bin" --headless --seed "$trial" --data-dir "$data" --script "$script"; } >/dev/null 2>&1
  status=$?
  set -e
  if ((status == 137)); then killed=$((killed + 1)); fi
  # timeout dies with its child; wait until the system has finished ending the
  # game and so dropped its lock on the data folder.
  if [[ -e "$data/instance.lock" ]]; then flock -w 10 "$data/instance.lock" true; fi
  if (($(temporaries) > 0)); then leftByKill=$((leftByKill + 1)); fi

  if [[ -e "$dump" ]] && [[ "$(tail -c 2 "$dump")" != "}" ]]; then
    echo "trial $trial: the dump is torn" >&2
    torn=$((torn + 1))
  fi
  # The next start reads the store: a torn file would be reported and set aside.
  check=$("$bin" --headless --seed 1 --run-for 0 --data-dir "$data" --log 2>&1) || {
    echo "trial $trial: the next start failed: $check" >&2
    failedStarts=$((failedStarts + 1))
  }
  if grep -qE "preferences.json: (is damaged|holds entries|cannot be read)" <<<"$check"; then
    echo "trial $trial: the preference file is torn: $(grep -m1 preferences.json <<<"$check")" >&2
    torn=$((torn + 1))
    find "$data" -name 'preferences.json.bad-*' -delete
  fi
  if (($(temporaries) > 0)); then
    echo "trial $trial: a temporary file is left after the next start:" >&2
    find "$data" -name '*.tmp-*' >&2
    left=$((left + 1))
  fi
done
echo "kill-test: trials $trials, killed mid-run $killed, kills that left a temporary $leftByKill" \
  "(removed at the next start), torn files $torn, temporaries left $left, failed next starts $failedStarts"
if ((torn > 0 || left > 0 || failedStarts > 0)); then exit 1; fi
