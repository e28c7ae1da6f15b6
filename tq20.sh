#!/usr/bin/env bash
# Set-up, build and run of the TQ-20 simulator on Debian 12.
#   ./tq20.sh run    install missing packages, build, start the simulator
#   ./tq20.sh test   install missing packages, build, run every test
#   ./tq20.sh web    install missing packages, build the web page into build-web/site
# TQ20_BUILD_DIR and TQ20_SAN_BUILD_DIR choose other build folders than build/
# and build-san/.
set -euo pipefail
cd "$(dirname "$0")"

build_dir=${TQ20_BUILD_DIR:-build}
san_build_dir=${TQ20_SAN_BUILD_DIR:-build-san}

packages=(
  cmake g++ ninja-build pkg-config
  python3-dev pybind11-dev python3-pybind11 python3-pytest python3-numpy python3-venv python3-setuptools python3-wheel
  libpng-dev libjpeg-dev libgif-dev libgtest-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev qt6-serialport-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth xdotool libx11-dev fonts-dejavu-core fonts-liberation2
  clang-14 libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev man-db groff-base
)
# The web page: emscripten builds it, headless Chromium tests it.
web_packages=(emscripten)
web_test_packages=(chromium chromium-driver python3-selenium)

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

# Runs a build step with its output in a log, showing one line for it:
#   Building tq20-sim tq20-run ... done (41 s)
# On a terminal the line counts Ninja's steps as they go. On failure the end
# of the log is shown and the script stops.
#   quietly LABEL LOG COMMAND...
quietly() {
  local label=$1 log=$2
  shift 2
  local started=$SECONDS
  printf '%s ... ' "$label"
  if "$@" 2>&1 | tee -a "$log" | show_steps "$label"; then
    echo "done ($((SECONDS - started)) s)"
  else
    echo "failed after $((SECONDS - started)) s; the end of $log:"
    tail -n 40 "$log"
    exit 1
  fi
}

# Reads Ninja's output and, on a terminal, rewrites the line with its
# "[step/steps]" count.
show_steps() {
  local line
  while IFS= read -r line; do
    if [ -t 1 ] && [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      printf '\r\033[K%s ... %s/%s ' "$1" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    fi
  done
  [ -t 1 ] && printf '\r\033[K%s ... ' "$1"
  return 0
}

# Configures DIR (extra cmake arguments after it) and builds the given
# targets, everything when none are given; the log is DIR/tq20-build.log.
#   build DIR "CMAKE ARGS" [TARGET...]
build() {
  local dir=$1 args=$2
  shift 2
  mkdir -p "$dir"
  : >"$dir/tq20-build.log"
  # shellcheck disable=SC2086 # the arguments are words on purpose
  quietly "Configuring $dir" "$dir/tq20-build.log" \
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $args
  if [ $# -eq 0 ]; then
    quietly "Building everything in $dir" "$dir/tq20-build.log" cmake --build "$dir"
  else
    quietly "Building $*" "$dir/tq20-build.log" cmake --build "$dir" --target "$@"
  fi
}

# The web page: the core built by emscripten, with the page's files, into one
# folder of static files, build-web/site.
build_web() {
  build build-web "-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTQ20_BUILD_WEB=ON -DTQ20_BUILD_APP=OFF -DTQ20_BUILD_TESTS=OFF \
    -DTQ20_BUILD_BENCH=OFF"
}

# Runs ctest in DIR (extra ctest arguments after it) and adds its results to
# the totals; a run that fails in itself counts as one failure.
passed=0
failed=0
skipped=0
run_ctest() {
  local dir=$1
  shift
  local junit
  junit=$(cd "$dir" && pwd)/tq20-ctest.xml
  rm -f "$junit"
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --output-junit "$junit" "$@" || status=$?
  if [ ! -f "$junit" ]; then
    failed=$((failed + 1))
    return
  fi
  local run fail notrun
  run=$(grep -c 'status="run"' "$junit" || true)
  fail=$(grep -c 'status="fail"' "$junit" || true)
  notrun=$(grep -c -E 'status="(notrun|disabled)"' "$junit" || true)
  passed=$((passed + run))
  failed=$((failed + fail))
  skipped=$((skipped + notrun))
  # ctest failing with no failed test (no tests found, a crash of its own).
  if [ "$status" -ne 0 ] && [ "$fail" -eq 0 ]; then
    failed=$((failed + 1))
  fi
}

case "${1:-run}" in
  run)
    install_missing
    # Only the two programs: the tests, benchmarks and fuzzers take several
    # times as long and are built by the test command.
    build "$build_dir" "" tq20-sim tq20-run
    exec "$build_dir/bin/tq20-sim" "${@:2}"
    ;;
  test)
    packages+=("${web_packages[@]}" "${web_test_packages[@]}")
    install_missing
    build "$build_dir" ""
    build_web
    # Measurements (label bench) stay out of the test run; see README.
    run_ctest "$build_dir" --label-exclude bench
    # The core, the runner and their tests again under AddressSanitizer and
    # UndefinedBehaviorSanitizer, with a short run of every fuzz target.
    CC=clang-14 CXX=clang++-14 build "$san_build_dir" \
      "-DTQ20_SANITIZE=ON -DTQ20_FUZZ=ON -DTQ20_BUILD_APP=OFF -DTQ20_BUILD_BENCH=OFF"
    run_ctest "$san_build_dir"
    # One verdict for both runs.
    summary="$passed passed, $failed failed"
    [ "$skipped" -eq 0 ] || summary+=", $skipped skipped"
    echo "$summary"
    [ "$failed" -eq 0 ]
    ;;
  web)
    packages=(cmake ninja-build "${web_packages[@]}")
    install_missing
    build_web
    echo "The page is in build-web/site. Open build-web/site/index.html, or serve the folder:"
    echo "  python3 -m http.server --bind 127.0.0.1 --directory build-web/site 8000"
    echo "and open http://127.0.0.1:8000/"
    ;;
  *)
    echo "usage: $0 [run|test|web]" >&2
    exit 2
    ;;
esac
