#!/usr/bin/env bash
# Set-up, build and run of the TQ-20 simulator on Debian 12.
#   ./tq20.sh run    install missing packages, build, start the simulator
#   ./tq20.sh test   install missing packages, build, run every test
#   ./tq20.sh web    install missing packages, build the web page into build-web/site
#   ./tq20.sh package  install missing packages, build the Debian package into build/package
# Each build is a preset of CMakePresets.json (default, sanitizers, tsan, web).
# TQ20_BUILD_DIR, TQ20_SAN_BUILD_DIR, TQ20_TSAN_BUILD_DIR and TQ20_WEB_BUILD_DIR
# choose other build folders than build/, build-san/, build-tsan/ and build-web/;
# TQ20_CMAKE_ARGS adds CMake arguments to every configure (for instance
# -DTQ20_JOBS=3 on a machine that others build on at the same time).
set -euo pipefail
cd "$(dirname "$0")"

build_dir=${TQ20_BUILD_DIR:-build}
san_build_dir=${TQ20_SAN_BUILD_DIR:-build-san}
tsan_build_dir=${TQ20_TSAN_BUILD_DIR:-build-tsan}
web_build_dir=${TQ20_WEB_BUILD_DIR:-build-web}

packages=(
  cmake g++ ninja-build pkg-config ccache
  python3-dev pybind11-dev python3-pybind11 python3-pytest python3-pytest-xdist python3-numpy python3-venv python3-setuptools python3-wheel
  python3-serial
  libpng-dev libjpeg-dev libgif-dev libgtest-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev qt6-serialport-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth xdotool libx11-dev fonts-dejavu-core fonts-liberation2
  clang-14 libclang-rt-14-dev libtsan2
  desktop-file-utils appstream dpkg-dev man-db groff-base
  # pyserial: the Python example that checks a sender through a pseudo-terminal.
  python3-serial
)
# The web page: emscripten builds it, headless Chromium tests it.
web_packages=(emscripten node-pako)
web_test_packages=(chromium chromium-driver python3-selenium)
# The guide's commands test runs what a reader types: socat sends the
# flying guide's datagram and makes the receiver guide's pseudo-terminals.
docs_test_packages=(socat)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # dpkg's progress lines would bury the build's own; they go to a log that
  # is shown if the installation fails. sudo keeps no environment of the
  # caller, so the frontend's variable is set inside it.
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/tq20-apt.XXXXXX.log")
  quietly "Updating the package lists" "$log" "${sudo[@]}" apt-get update -qq
  quietly "Installing the packages" "$log" \
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  rm -f "$log"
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

# Configures DIR from a preset of CMakePresets.json (extra cmake arguments
# after it) and builds the given targets, everything when none are given; the
# log is DIR/tq20-build.log.
#   build PRESET DIR "CMAKE ARGS" [TARGET...]
build() {
  local preset=$1 dir=$2 args=$3
  shift 3
  mkdir -p "$dir"
  : >"$dir/tq20-build.log"
  # shellcheck disable=SC2086 # the arguments are words on purpose
  quietly "Configuring $dir" "$dir/tq20-build.log" \
    cmake --preset "$preset" -S . -B "$dir" $args ${TQ20_CMAKE_ARGS:-}
  if [ $# -eq 0 ]; then
    quietly "Building everything in $dir" "$dir/tq20-build.log" cmake --build "$dir"
  else
    quietly "Building $*" "$dir/tq20-build.log" cmake --build "$dir" --target "$@"
  fi
}

# The web page: the core built by emscripten, with the page's files, into one
# folder of static files, build-web/site.
build_web() {
  build web "$web_build_dir" ""
}

# The main build, whose browser test loads the page from the web build.
build_main() {
  local site
  site=$(mkdir -p "$web_build_dir" && cd "$web_build_dir" && pwd)/site
  build default "$build_dir" "-DTQ20_WEB_DIR=$site" "$@"
}

# Runs ctest in DIR (extra ctest arguments after it) and adds its results to
# the totals; a run that fails in itself counts as one failure. Each failed
# test's output goes to DIR/test-logs/NAME.log, and the failure is listed,
# with that log and the folder of its pictures, before the closing line.
passed=0
failed=0
skipped=0
failures=()
run_ctest() {
  local dir=$1
  shift
  local abs junit log
  abs=$(cd "$dir" && pwd)
  junit=$abs/tq20-ctest.xml
  log=$abs/tq20-ctest.log
  rm -f "$junit"
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --output-junit "$junit" "$@" 2>&1 |
    tee "$log" || status=$?
  if [ ! -f "$junit" ]; then
    failed=$((failed + 1))
    failures+=("ctest in $dir ran no test; its output: $log")
    return
  fi
  local name test_log
  while IFS=$'\t' read -r name test_log; do
    failures+=("$name (in $dir): log $test_log, pictures and files $abs/test-artifacts/")
  done < <(failed_tests "$junit" "$abs/test-logs")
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
    failures+=("ctest in $dir failed outside any test; its output: $log")
  fi
}

# Prints the name of each failed test of a JUnit file from ctest and, after a
# tab, the file in LOGDIR its output was written to.
#   failed_tests JUNIT LOGDIR
failed_tests() {
  python3 - "$1" "$2" <<'PY'
import os, re, sys
import xml.etree.ElementTree as ET
junit, logdir = sys.argv[1], sys.argv[2]
try:
    cases = ET.parse(junit).getroot().iter('testcase')
except ET.ParseError as e:
    print(f'(unreadable {junit}: {e})\t{junit}')
    sys.exit(0)
for case in cases:
    if case.get('status') != 'fail':
        continue
    name = case.get('name', '?')
    os.makedirs(logdir, exist_ok=True)
    out = case.findtext('system-out') or ''
    path = os.path.join(logdir, re.sub(r'[^\w.+-]', '_', name) + '.log')
    with open(path, 'w') as f:
        f.write(out)
    print(f'{name}\t{path}')
PY
}

# The files of the sources that git neither tracks nor ignores, sorted; none
# outside a git checkout.
untracked_files() {
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 0
  git ls-files --others --exclude-standard | sort
}

case "${1:-run}" in
  run)
    install_missing
    # Only the two programs: the tests, benchmarks and fuzzers take several
    # times as long and are built by the test command.
    build_main tq20-sim tq20-run
    exec "$build_dir/bin/tq20-sim" "${@:2}"
    ;;
  test)
    packages+=("${web_packages[@]}" "${web_test_packages[@]}" "${docs_test_packages[@]}")
    install_missing
    untracked_before=$(untracked_files)
    build_main
    build_web
    # Measurements (label bench) stay out of the test run; see README.
    run_ctest "$build_dir" --label-exclude bench
    # The core, the runner and their tests again under AddressSanitizer and
    # UndefinedBehaviorSanitizer, with a short run of every fuzz target.
    build sanitizers "$san_build_dir" ""
    run_ctest "$san_build_dir"
    # The instruments and files driven from several threads, under
    # ThreadSanitizer; a report fails the test.
    build tsan "$tsan_build_dir" "" tq20-thread-tests tq20-tsan-canary tq20_python
    run_ctest "$tsan_build_dir"
    # A test writes into its build folder, never into the sources.
    left=$(comm -13 <(printf '%s\n' "$untracked_before") <(untracked_files) | sed '/^$/d')
    if [ -n "$left" ]; then
      failed=$((failed + 1))
      failures+=("the test run left files in the sources: $(echo "$left" | tr '\n' ' ')")
    fi
    # One verdict for every run, the failures named above it.
    if [ ${#failures[@]} -gt 0 ]; then
      echo "Failed:"
      printf '  %s\n' "${failures[@]}"
    fi
    summary="$passed passed, $failed failed"
    [ "$skipped" -eq 0 ] || summary+=", $skipped skipped"
    echo "$summary"
    [ "$failed" -eq 0 ]
    ;;
  web)
    packages=(cmake ninja-build "${web_packages[@]}")
    install_missing
    build_web
    echo "The page is in $web_build_dir/site. Open $web_build_dir/site/index.html, or serve the folder:"
    echo "  python3 -m http.server --bind 127.0.0.1 --directory $web_build_dir/site 8000"
    echo "and open http://127.0.0.1:8000/"
    ;;
  package)
    install_missing
    build_main
    rm -f "$build_dir"/package/tq20-sim_*.deb
    quietly "Packaging" "$build_dir/tq20-build.log" cpack -G DEB --config "$build_dir/CPackConfig.cmake"
    echo "The package is $(ls "$build_dir"/package/tq20-sim_*.deb); install it with"
    echo "  sudo apt-get install ./$(ls "$build_dir"/package/tq20-sim_*.deb)"
    ;;
  *)
    echo "usage: $0 [run|test|web|package]" >&2
    exit 2
    ;;
esac
