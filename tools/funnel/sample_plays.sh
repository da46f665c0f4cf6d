#!/usr/bin/env bash
# Plays the recorded replays of the first three levels headless for a number of made-up players,
# each in a data folder of its own, and draws their funnel: the picture of docs/analytics.md.
#   tools/funnel/sample_plays.sh [PLAYERS] [OUT]   (default 12 players, build/funnel-sample)
# Each player loses a level a few times before winning it, more often on the later levels, and
# some give up. Needs the game built in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
players=${1:-12}
out=${2:-$root/build/funnel-sample}
game=$root/build/cargoroad
replays=$root/tests/game/flow/replays
rm -rf "$out" && mkdir -p "$out"
RANDOM=16
play() {  # play PLAYER LEVEL REPLAY
  "$game" --headless --scene Main --level "$2" --seconds 45 --input "$replays/$3.json" \
    --data-dir "$out/player-$1" --assets "$root/assets" > /dev/null 2>&1
}
for p in $(seq "$players"); do
  for level in 1 2 3; do
    losses=$((RANDOM % (level + 1)))
    for _ in $(seq "$losses"); do play "$p" "$level" "level${level}_lose"; done
    # A player may give up after the losses instead of winning.
    if [ $((RANDOM % 4)) -eq 0 ] && [ "$level" -gt 1 ]; then break; fi
    play "$p" "$level" "level${level}_win"
  done
done
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$root/tools/funnel/funnel.py" "$out"/player-*/analytics.jsonl --out "$out"
