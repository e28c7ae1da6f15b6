#!/bin/sh
# Takes docs/window.png: the simulator window on a virtual display, powered on,
# the altitude and VSI sliders moved, serial output switched on through the
# instrument's own menus (so the Communications log fills).
#
#   xvfb-run -a -s "-screen 0 1024x768x24" tests/app/window_screenshot.sh \
#       <build>/bin/tq20-sim docs/window.png
#
# Take it on the fonts a fresh machine gets from ./tq20.sh (fonts-liberation2
# for the window's captions), so the picture shows what users see. Needs
# xdotool and ImageMagick (import, convert).
set -eu
sim=$1
out=$2

# With none of this machine's remembered choices (a zoom would move every
# control).
settings=$(mktemp -d)
XDG_CONFIG_HOME=$settings "$sim" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$settings"' EXIT

win=
for _ in $(seq 1 100); do
    win=$(xdotool search --name "Sarn TQ-20 Simulator" 2>/dev/null | head -n 1) || true
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || { echo "no window" >&2; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
menu=$((HEIGHT - 329)) # the client area is 503 x 329 below the menu bar

# Clicks at client-area coordinates.
at() { echo $((X + $1)) $((Y + menu + $2)); }
click() { xdotool mousemove $(at "$1" "$2") click 1; sleep 0.25; }
drag() { # x0 y0 x1 y1
    xdotool mousemove $(at "$1" "$2") mousedown 1 mousemove $(at "$3" "$4") mouseup 1
    sleep 0.25
}
press() { xdotool key "$1"; sleep 0.25; }

click 69 284                     # On
drag 378 16 383 16               # altitude slider: a few thousand feet
drag 420 40 424 40               # VSI slider: a gentle climb
# Serial output on: main menu > ALT SETUP > last row (SERIAL OUT), edit, on,
# done, back to the main screen.
click 120 216                    # push
click 120 216                    # push
click 160 244                    # "-": up from row 0 wraps to the last row
click 120 216                    # push: edit
click 80 244                     # "+": on
click 120 216                    # push: done
click 68 208                     # F1: back
click 68 208                     # F1: exit
xdotool mousemove $(at 10 325)
sleep 1.5

import -window root /tmp/tq20-window-root.png
convert /tmp/tq20-window-root.png -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
rm -f /tmp/tq20-window-root.png
echo "wrote $out (${WIDTH} x ${HEIGHT})"
