#!/usr/bin/env bash
# The wall time of the whole --verify run (every level of the game played by the autopilot) on
# two cores, as CI has them: prints the verify table and the figure. Run from the repository root
# after a build; extra arguments go to --verify (for example --assets DIR).
set -euo pipefail
cd "$(dirname "$0")/../.."
export ALSOFT_DRIVERS=null
start=$(date +%s%N)
taskset -c 0,1 build/cargoroad --verify "$@"
ms=$((($(date +%s%N) - start) / 1000000))
echo "verify wall time on 2 cores: $((ms / 1000)).$(printf %03d $((ms % 1000))) s"
