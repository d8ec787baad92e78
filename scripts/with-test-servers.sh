#!/usr/bin/env bash
# Runs a command with the servers the tests need, each private to this run:
# a virtual X server (Xvfb, with GLX on Mesa's software renderer) on a free
# display number, and a JACK audio server with its dummy driver (a real clock
# at 44100 Hz, 256 frames per period, with no sound card) under a private
# name. The servers are stopped by their process ids when the command ends.
set -euo pipefail

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the given descriptor.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.05
done
[ -s "$display_file" ] || { echo "with-test-servers: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"
echo "with-test-servers: Xvfb on $DISPLAY"

# JACK under a name of its own, so that clients of this run reach only it.
export JACK_DEFAULT_SERVER="kitewire-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 >/dev/null 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null 2>&1 || true
[ "$(jack_wait -c 2>/dev/null)" = "running" ] ||
  { echo "with-test-servers: jackd did not start" >&2; exit 1; }
echo "with-test-servers: JACK server $JACK_DEFAULT_SERVER"

"$@"
