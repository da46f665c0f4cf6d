#!/usr/bin/env bash
# Start-up cost of the shared libraries: runs a minimal headless game N times on one core and
# prints the median and fastest wall time, the dynamic loader's start-up time, the shared objects
# initialised and whether libcurl was among them.
#   bench/platform/startup_libraries.sh [GAME] [RUNS]   (default build/cargoroad, 41 runs)
# With the analytics host unset nothing is sent, so libcurl should not be loaded at all.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
game=${1:-$root/build/cargoroad}
runs=${2:-41}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
unset CARGOROAD_ANALYTICS_URL
run() {
  "$@" "$game" --headless --scene Main --seconds 0.02 \
    --data-dir "$data" --assets "$root/assets"
}
cpu=$(( $(nproc) - 1 ))
walls=() loader=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  run taskset -c "$cpu" > /dev/null 2>&1
  walls+=($(( ($(date +%s%N) - start) / 1000 )))
  # The last figure is the game's: taskset prints its own first.
  loader+=($(LD_DEBUG=statistics run taskset -c "$cpu" 2>&1 | grep "total startup time" | tail -1 |
    sed 's/.*: *//; s/ cycles//'))
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
fastest() { printf '%s\n' "$@" | sort -n | head -1; }
objects=$(LD_DEBUG=files run 2>&1 | grep -c 'calling init' || true)
curl=$(LD_DEBUG=files run 2>&1 | grep -c 'file=libcurl' || true)
printf 'start-up of %s, %d runs on cpu %d\n' "$(basename "$game")" "$runs" "$cpu"
printf '  wall time, whole run:        median %.1f ms, fastest %.1f ms\n' \
  "$(median "${walls[@]}" | awk '{print $1/1000}')" "$(fastest "${walls[@]}" | awk '{print $1/1000}')"
printf '  dynamic loader start-up:     median %.2f M cycles\n' \
  "$(median "${loader[@]}" | awk '{print $1/1e6}')"
printf '  shared objects initialised:  %d\n' "$objects"
printf '  libcurl loaded:              %s\n' "$([ "$curl" -gt 0 ] && echo yes || echo no)"
