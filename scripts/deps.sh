#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, and only those missing.
# Sourced by scripts/play and scripts/test; safe to run again.
set -euo pipefail

CARGOROAD_PACKAGES=(
  cmake g++ make pkg-config clang clang-format libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri xvfb xauth
  libstb-dev libbullet-dev libtweeny-dev libimgui-dev libopenal-dev libsndfile1-dev sox
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev libfreetype-dev
  libglm-dev libcli11-dev libspdlog-dev libfmt-dev fonts-dejavu-core ca-certificates
  python3 python3-matplotlib
)

cargoroad_missing_packages() {
  local p
  for p in "${CARGOROAD_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# cargoroad_install_packages PKG...: installs those of the named packages that are missing.
cargoroad_install_packages() {
  local missing="" p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  cargoroad_apt_install $missing
}

cargoroad_install_deps() {
  local missing
  missing=$(cargoroad_missing_packages)
  [ -z "$missing" ] && return 0
  cargoroad_apt_install $missing
}

cargoroad_apt_install() {
  local missing="$*"
  echo "Installing missing packages: $(echo $missing | tr '\n' ' ')"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # shellcheck disable=SC2086
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  # shellcheck disable=SC2086
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}
