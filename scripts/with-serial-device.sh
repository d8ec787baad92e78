#!/usr/bin/env bash
# Runs a command with a stand-in serial device: socat makes a pair of linked
# pseudo-terminals, PORT_LINK for the application and PORT_LINK.device for
# the device, which this script plays: it sends a line of text every 0.2 s
# and swallows what comes back. Everything it started is stopped at the end.
#   with-serial-device.sh PORT_LINK COMMAND...
set -euo pipefail
link=$1
shift

pids=()
# Stopped newest first: socat goes last, so the reader never sees the device
# end vanish under it.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

socat pty,raw,echo=0,link="$link" pty,raw,echo=0,link="$link.device" &
pids+=($!)
for _ in $(seq 100); do
  [ -e "$link" ] && [ -e "$link.device" ] && break
  sleep 0.05
done
[ -e "$link.device" ] || { echo "with-serial-device: socat made no $link" >&2; exit 1; }

cat "$link.device" >/dev/null &
pids+=($!)
(while :; do printf 'hello from the device\n'; sleep 0.2; done) >"$link.device" &
pids+=($!)
"$@"
