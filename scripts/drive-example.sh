#!/usr/bin/env bash
# Runs an application on the current DISPLAY, waits for its window, saves a
# PNG screenshot of it, ends it with a real Escape key press and reports its
# exit status (which this script returns).
#   drive-example.sh PROGRAM SCREENSHOT.png [SETTLE_SECONDS]
set -euo pipefail
program=$1
screenshot=$2
settle=${3:-1}
workdir=$(dirname "$program")

top_windows() { xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | sort || true; }
before=$(top_windows)

# Run from the program's folder, so that its data/ folder is found.
(cd "$workdir" && exec "./$(basename "$program")") &
pid=$!

# The application's window is the top-level window that was not there before.
window=""
for _ in $(seq 200); do
  window=$(comm -13 <(echo "$before") <(top_windows) | head -n1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "drive-example: no window appeared" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
# With no window manager the window sits at (-1, -1), partly off the screen,
# and a screenshot would lose its first row and column: move it on screen.
xdotool windowmove --sync "$window" 0 0 || true
sleep "$settle"
mkdir -p "$(dirname "$screenshot")"
import -window "$window" "$screenshot"
echo "drive-example: window $(xdotool getwindowgeometry "$window" | grep Geometry | awk '{print $2}'), screenshot $screenshot"

xdotool mousemove --window "$window" 10 10
xdotool windowfocus --sync "$window"
# A real key press through XTEST, as if typed: the app exits on key-down.
xdotool key Escape
set +e
timeout 20 tail --pid "$pid" -f /dev/null
wait "$pid"
status=$?
set -e
echo "drive-example: the application exited with status $status"
exit "$status"
