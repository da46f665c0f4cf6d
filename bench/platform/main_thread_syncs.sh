#!/usr/bin/env bash
# Counts the disk flushes (fsync, fdatasync) that the game thread makes, with strace -f, at a
# first start (a fresh data folder), a returning start, wins and an exit, and prints them. The
# stores flush on their own threads: every figure should be 0. Then it times the exit: the wall
# time from SIGTERM (a player's quit) to the end of the process, with a quiet disk and with one
# whose flushes never end (cargoroad_stall_flushes.so, preloaded, stalls every fsync and
# fdatasync while a flag file exists). Usage:
#   bench/platform/main_thread_syncs.sh [path to cargoroad] [path to cargoroad_stall_flushes.so]
#   (defaults build/cargoroad and build/bench/cargoroad_stall_flushes.so; EXIT_RUNS=N, default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=${1:-$here/../../build/cargoroad}
stall=${2:-$here/../../build/bench/cargoroad_stall_flushes.so}
runs=${EXIT_RUNS:-5}
command -v strace >/dev/null || { echo "error: strace is needed" >&2; exit 2; }
[ -x "$game" ] || { echo "error: no game at $game (build first)" >&2; exit 2; }
[ -f "$stall" ] || { echo "error: no $stall (build the target cargoroad_stall_flushes)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the game under strace; prints "start play exit all": the game thread's (the thread that
# ran execve) flushes until the first level's "CURRENT LEVEL" line, then during the frames and
# the wins, then at the exit (from the last thread the game thread starts, which closes the
# analytics queue at shutdown), and last those of every thread.
count() {
  local trace=$work/trace.txt
  strace -f -qq -e trace=execve,fsync,fdatasync,write,clone,clone3 -o "$trace" "$game" --headless --data-dir "$work/data" \
    "$@" >/dev/null 2>&1 || true
  awk 'FNR == NR { if (/ execve\(/ && main == "") main = $1;
                   if ($1 == main && / clone3?\(/) lastClone = FNR; next }
       $1 == main && /CURRENT LEVEL/ && phase == 0 { phase = 1 }
       FNR == lastClone && phase == 1 { phase = 2 }
       / f(data)?sync\(/ { all++; if ($1 == main) n[phase]++ }
       END { printf "%d %d %d %d\n", n[0], n[1], n[2], all }' "$trace" "$trace"
}

printf '%-34s %8s %8s %8s %12s\n' "run" "start" "play" "exit" "all threads"
read -r s p e a < <(count --seconds 0.1)
printf '%-34s %8d %8d %8d %12d\n' "first start (fresh folder)" "$s" "$p" "$e" "$a"
read -r s p e a < <(count --seconds 0.1)
printf '%-34s %8d %8d %8d %12d\n' "returning start" "$s" "$p" "$e" "$a"
read -r s p e a < <(count --autopilot --seconds 120)
printf '%-34s %8d %8d %8d %12d\n' "wins (autopilot, 120 game-s)" "$s" "$p" "$e" "$a"
level=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(\"select value from prefs where key='MaxLevelReached'\").fetchone())" "$work/data/prefs.sqlite3" 2>/dev/null || echo "?")
echo "stored MaxLevelReached after the runs: $level"

# One exit: an autopilot run on the folder of the runs above is stopped with SIGTERM once it
# plays; prints the milliseconds from the signal to the end of the process, then how many lines
# said that something was not confirmed. With "stalled", every flush from a moment before the
# signal on waits for a flag file that is removed only after the process ended.
exit_time() {
  local mode=$1 out=$work/exit.txt flag=$work/stall.flag
  rm -f "$flag"
  CARGOROAD_STALL_FLAG=$flag LD_PRELOAD=$stall "$game" --headless --autopilot --seconds 1e6 \
    --data-dir "$work/data" >"$out" 2>&1 &
  local pid=$! tries=0
  until grep -q "CURRENT LEVEL" "$out" 2>/dev/null; do
    sleep 0.01
    tries=$((tries + 1))
    [ "$tries" -lt 3000 ] || { kill -KILL "$pid"; echo "error: the game did not start" >&2; exit 1; }
  done
  sleep 0.5
  [ "$mode" = stalled ] && touch "$flag"
  sleep 0.2
  local start end
  start=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || true
  end=$(date +%s%N)
  rm -f "$flag"
  echo "$(( (end - start) / 1000000 )) $(grep -c "did not confirm\|did not stop within" "$out" || true)"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo
printf '%-34s %12s %12s %12s\n' "exit (SIGTERM to process end)" "median ms" "range ms" "cut lines"
for mode in quiet stalled; do
  : >"$work/times"
  lines=0
  for _ in $(seq "$runs"); do
    read -r ms cut < <(exit_time "$mode")
    echo "$ms" >>"$work/times"
    lines=$cut
  done
  printf '%-34s %12s %12s %12s\n' "$mode disk, $runs runs" "$(median <"$work/times")" \
    "$(sort -n "$work/times" | head -1) to $(sort -n "$work/times" | tail -1)" "$lines"
done
