#!/usr/bin/env bash
# Refreshes the screenshot beside each example: builds the project, then runs
# every example in a private X server, saves its window and quits it with
# Escape. One line per example.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

bash scripts/with-test-servers.sh bash -euo pipefail -c '
bash scripts/drive-example.sh build/examples/graphics_shapes/graphics_shapes examples/graphics_shapes/screenshot.png
'
