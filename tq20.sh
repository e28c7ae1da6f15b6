#!/usr/bin/env bash
# Set-up, build and run of the TQ-20 simulator on Debian 12.
#   ./tq20.sh run    install missing packages, build, start the simulator
#   ./tq20.sh test   install missing packages, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  cmake g++ ninja-build pkg-config
  libpng-dev libjpeg-dev libgtest-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth xdotool libx11-dev fonts-dejavu-core
  clang-14 libclang-rt-14-dev
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build
}

case "${1:-run}" in
  run)
    install_missing
    build
    if [ -x build/bin/tq20-sim ]; then
      exec build/bin/tq20-sim
    fi
    mkdir -p out
    build/bin/tq20-run --scale 4 docs/demo.tq20
    echo "The window is not built; tq20-run rendered the demo to out/demo.png"
    ;;
  test)
    install_missing
    build
    # Measurements (label bench) stay out of the test run; see README.
    ctest --test-dir build --output-on-failure -j "$(nproc)" --label-exclude bench
    # The core, the runner and their tests again under AddressSanitizer and
    # UndefinedBehaviorSanitizer, with a short run of every fuzz target.
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTQ20_SANITIZE=ON -DTQ20_FUZZ=ON -DTQ20_BUILD_APP=OFF -DTQ20_BUILD_BENCH=OFF >/dev/null
    cmake --build build-san
    ctest --test-dir build-san --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
