#!/usr/bin/env bash
# Records the winning and the losing replay of every level described in tools/levels, with the
# level generator's driver (build/levelgen drive): the winning one follows the level's route, the
# losing one swerves off the road after a while. Run from the repository after a build; the
# replays land in tests/game/flow/replays, where tests/game/flow/replay_levels_test.cpp plays them.
#
#   tools/record_replays.sh [LEVEL ...]     e.g. tools/record_replays.sh Level5 Stage03
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/game/flow/replays
gen=build/levelgen
[ -x "$gen" ] || { echo "build the target levelgen first" >&2; exit 1; }

# The level number at which the main scene first loads a level: LevelN at N; a stage at the
# first level whose group of the selector walks to it in order (assets/scenes/Main.json).
level_number() {
  case "$1" in
    Level[1-9]) echo "${1#Level}" ;;
    *) python3 tools/level_groups.py first "$1" ;;
  esac
}

# Losing replays that are kept as they are: a single tap, after which the car drives straight
# into the first obstacle.
handmade_lose=" Level4 Level6 "

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in tools/levels/*.json; do names+=("$(basename "$f" .json)"); done
fi
for name in "${names[@]}"; do
  n=$(level_number "$name")
  file=$(echo "$name" | tr '[:upper:]' '[:lower:]')
  "$gen" drive "tools/levels/$name.json" --level "$n" --seconds 55 --out "$out/${file}_win.json" | tail -1
  case "$handmade_lose" in *" $name "*) continue ;; esac
  "$gen" drive "tools/levels/$name.json" --level "$n" --seconds 55 --swerve-at 12 \
    --out "$out/${file}_lose.json" | tail -1
done
