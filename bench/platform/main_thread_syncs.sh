#!/usr/bin/env bash
# Counts the disk flushes (fsync, fdatasync) that the game thread makes, with strace -f, at a
# first start (a fresh data folder), a returning start, wins and an exit, and prints them. The
# stores flush on their own threads: every figure should be 0. Usage:
#   bench/platform/main_thread_syncs.sh [path to cargoroad]   (default build/cargoroad)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=${1:-$here/../../build/cargoroad}
command -v strace >/dev/null || { echo "error: strace is needed" >&2; exit 2; }
[ -x "$game" ] || { echo "error: no game at $game (build first)" >&2; exit 2; }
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
