#!/usr/bin/env bash
# Configures and builds everything into build/. Sourced by scripts/test, scripts/bench and
# scripts/kill_loop (scripts/play builds the game's target alone); arguments are passed to CMake's
# configure step (scripts/test turns warnings into errors there).
cargoroad_build() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$root/build" -j "$jobs"
}
