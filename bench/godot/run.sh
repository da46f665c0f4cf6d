#!/usr/bin/env bash
# The cargo run in the game's engine and in Godot 3, in pairs: builds build/bench/cargo_run and
# prints the table of bench/godot/pair.py (see there for the method). Needs Debian's godot3 and
# Xvfb; not part of CI, figures depend on the machine.
#
#   bench/godot/run.sh [--quick] [--core N] [--reps N] [--json OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in godot3 Xvfb taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/godot/run.sh: $tool is not installed (apt-get install godot3 xvfb util-linux)" >&2
    exit 1
  fi
done
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc 2>/dev/null || echo 2)" --target cargo_run >/dev/null
exec python3 "$root/bench/godot/pair.py" --ours "$root/build/bench/cargo_run" "$@"
