#!/usr/bin/env bash
# Installs a built tree into a staging folder and builds its Debian package,
# then checks both as a distribution would: the desktop entry, the AppStream
# metainfo, the icons, the manual pages, and the package's fields and files.
#
#   tests/install/check_install.sh BUILD_DIR [CPACK]
#
# Needs desktop-file-utils, appstream, dpkg-dev, groff and man-db (tq20.sh
# installs them). Every problem found is reported; the status is 1 if any.
set -euo pipefail

build=$(cd "${1:?usage: check_install.sh BUILD_DIR [CPACK]}" && pwd)
cpack=${2:-cpack}
app_id=com.sarn.tq20sim
icon_sizes=(48 128 256)

problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}
pass() {
  echo "ok: $*"
}

for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps groff man readelf; do
  command -v "$tool" >/dev/null || { echo "check_install.sh: $tool is missing (./tq20.sh test installs it)" >&2; exit 1; }
done

work=$(mktemp -d "$build/install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
usr=$stage/usr

# The version every artefact must carry is the one the programs report.
version=$("$build/bin/tq20-run" --version | sed -n 's/^tq20-run //p')
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "tq20-run --version printed no version" >&2; exit 1; }

# --- the staged installation -------------------------------------------------
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

expected=(
  bin/tq20-sim
  bin/tq20-run
  bin/tq20-link
  share/applications/$app_id.desktop
  share/metainfo/$app_id.metainfo.xml
  share/man/man1/tq20-sim.1.gz
  share/man/man1/tq20-run.1.gz
  share/man/man1/tq20-link.1.gz
  share/doc/tq20-sim/copyright
  share/doc/tq20-sim/FONTS-LICENSE.txt
  share/doc/tq20-sim/sample-flight.igc
  share/doc/tq20-sim/window.md
  share/doc/tq20-sim/scripting.md
  lib/python3/dist-packages/tq20/__init__.py
  lib/python3/dist-packages/tq20/pytest_plugin.py
)
for size in "${icon_sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
  [ -f "$usr/$file" ] || fail "not installed: /usr/$file"
done
for program in tq20-sim tq20-run tq20-link; do
  [ -x "$usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done

# The installed guide is read without the sources: every link of its pages
# that is not a web address or an anchor leads to an installed file.
docs=$usr/share/doc/tq20-sim
[ -f "$docs/README.md" ] || fail "not installed: /usr/share/doc/tq20-sim/README.md"
for page in "$docs"/*.md; do
  while IFS= read -r target; do
    target=${target%%#*}
    [ -n "$target" ] || continue
    [ -e "$docs/$target" ] || fail "$(basename "$page") links to $target, which is not installed"
  done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/' | grep -v -E '^(https?:|mailto:|#)')
done

# Hints count: a clean entry draws no message at all.
desktop=$usr/share/applications/$app_id.desktop
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
  pass "desktop entry validates"
else
  fail "desktop-file-validate: $out"
fi
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Name)" = "Sarn TQ-20 Simulator" ] || fail "desktop entry Name is '$(key Name)'"
exec_program=$(key Exec | cut -d' ' -f1)
[ -x "$usr/bin/$exec_program" ] || fail "desktop entry Exec '$exec_program' is not an installed program"
for size in "${icon_sizes[@]}"; do
  [ -f "$usr/share/icons/hicolor/${size}x${size}/apps/$(key Icon).png" ] \
    || fail "desktop entry Icon '$(key Icon)' has no ${size}x${size} picture"
done

metainfo=$usr/share/metainfo/$app_id.metainfo.xml
if out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
  pass "metainfo validates"
else
  fail "appstreamcli validate: $out"
fi
# The whole tree: the launchable must name the installed desktop entry.
if out=$(appstreamcli validate-tree --no-net --pedantic "$stage" 2>&1); then
  pass "installed tree validates"
else
  fail "appstreamcli validate-tree: $out"
fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"

# A PNG's width and height are the big-endian words at bytes 16 and 20 of its
# header chunk; colour type 6 at byte 25 is RGBA, which a round icon needs for
# its transparent corners.
for size in "${icon_sizes[@]}"; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$png" ] || continue
  read -r -a header <<<"$(od -An -tu1 -j16 -N10 "$png")"
  width=$(( (header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3] ))
  height=$(( (header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7] ))
  if [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] && [ "${header[9]}" -eq 6 ]; then
    pass "icon ${size}x${size} RGBA"
  else
    fail "icon ${size}x${size} is ${width}x${height}, colour type ${header[9]}"
  fi
done

# groff prints every warning it is asked for (-ww) on standard error; a clean
# page prints nothing.
for page in tq20-sim tq20-run tq20-link; do
  gz=$usr/share/man/man1/$page.1.gz
  [ -f "$gz" ] || continue
  out=$( { zcat "$gz" | groff -man -ww -z -Tutf8; } 2>&1)
  out+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$gz" 2>&1 >/dev/null | sed 's/^/\n/')
  if [ -z "$out" ]; then pass "man page $page"; else fail "man page $page: $out"; fi
  zcat "$gz" | grep -q "^\.TH .*\"tq20 $version\"" || fail "man page $page does not name version $version"
  # Every option the program's --help lists is documented. Off screen and
  # with a time limit, so that a program that opens its window instead of
  # answering --help neither shows it nor holds up the check.
  for option in $(QT_QPA_PLATFORM=offscreen timeout 5 "$usr/bin/$page" --help 2>/dev/null |
                    grep -o -- '--[a-z][a-z-]*' | sort -u); do
    zcat "$gz" | grep -q -- "${option//-/\\\\-}" || fail "man page $page does not document $option"
  done
done

# --- the Debian package ------------------------------------------------------
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; echo "FAIL: cpack -G DEB" >&2; exit 1; }
debs=("$work/package"/tq20-sim_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack made no tq20-sim_*.deb" >&2; exit 1; }
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = tq20-sim ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version '$(field Version)', programs report $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Section)" ] || fail "no section"
depends=$(field Depends)
# From dpkg-shlibdeps (the Qt libraries the window links) and by hand (what
# is only loaded at run time).
# The Python module needs the interpreter it was built for.
for need in 'libqt6widgets6 ' 'libqt6gui6 ' 'libc6 ' 'fonts-liberation2' 'qt6-qpa-plugins' 'python3 ('; do
  [[ "$depends, " == *"$need"* ]] || fail "Depends lacks ${need% }: $depends"
done
pass "package $(field Package) $(field Version) $(field Architecture)"

# The package holds exactly the files of the staged installation.
(cd "$stage" && find . -type f | sort) >"$work/staged.txt"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|./|' | sort >"$work/packaged.txt"
if diff -u "$work/staged.txt" "$work/packaged.txt" >"$work/files.diff"; then
  pass "package files match the installation"
else
  fail "package files differ from the installation:
$(cat "$work/files.diff")"
fi

# Debian ships programs stripped and without a run path.
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
for program in tq20-sim tq20-run tq20-link; do
  binary=$work/unpacked/usr/bin/$program
  [ -f "$binary" ] || continue
  readelf -d "$binary" | grep -q -E 'RPATH|RUNPATH' && fail "$program carries a run path"
  readelf -S "$binary" | grep -q '\.debug_info' && fail "$program is not stripped"
done

if [ "$problems" -gt 0 ]; then
  echo "$problems problem(s) in the installation or the package" >&2
  exit 1
fi
echo "installation and package of tq20-sim $version are clean"
