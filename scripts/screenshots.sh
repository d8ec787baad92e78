#!/usr/bin/env bash
# Refreshes each example's screenshot.png from a normal build (build/), one
# line per example, each under its own private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

bash scripts/with-test-servers.sh bash scripts/with-serial-device.sh /tmp/kwserial-example bash scripts/drive-example.sh build/examples/communication_serial/communication_serial examples/communication_serial/screenshot.png 2
