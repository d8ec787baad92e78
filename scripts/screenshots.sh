#!/usr/bin/env bash
# Builds the examples and refreshes each one's screenshot.png, running them
# under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

bash scripts/with-test-servers.sh bash -c '
set -e
bash scripts/drive-example.sh build/examples/type_font/type_font examples/type_font/screenshot.png 2
'
