#!/usr/bin/env bash
# Runs a command with the servers the tests need, each private to this run:
# a JACK audio server with its dummy driver (a real clock at 44100 Hz, 256
# frames per period, with no sound card) under a private name, and a virtual
# X server (see with-x-server.sh). Both are stopped when the command ends.
set -euo pipefail

# JACK under a name of its own, so that clients of this run reach only it.
export JACK_DEFAULT_SERVER="kitewire-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 </dev/null >/dev/null 2>&1 &
jackd=$!
trap 'kill "$jackd" 2>/dev/null || true; wait "$jackd" 2>/dev/null || true' EXIT
jack_wait -w -t 10 >/dev/null 2>&1 || true
[ "$(jack_wait -c 2>/dev/null)" = "running" ] ||
  { echo "with-test-servers: jackd did not start" >&2; exit 1; }
echo "with-test-servers: JACK server $JACK_DEFAULT_SERVER"

bash "$(dirname "$0")/with-x-server.sh" "$@"
