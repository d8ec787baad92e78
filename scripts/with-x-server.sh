#!/usr/bin/env bash
# Runs a command on a virtual X server of its own: Xvfb, with GLX on Mesa's
# software renderer, on a display number it picks itself. DISPLAY is set for
# the command, and the server is stopped when the command ends.
#   with-x-server.sh COMMAND...
set -euo pipefail

xvfb=""
display_file=$(mktemp)
cleanup() {
  rm -f "$display_file"
  [ -z "$xvfb" ] && return
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# Xvfb writes the display number it chose to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$display_file" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[ -s "$display_file" ] || { echo "with-x-server: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
echo "with-x-server: Xvfb on $DISPLAY" >&2

"$@"
