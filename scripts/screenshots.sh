#!/usr/bin/env bash
# Refreshes each example's screenshot.png: builds the examples, then runs each
# one under the private test servers and screenshots its window.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
bash scripts/with-test-servers.sh bash scripts/drive-example.sh build/examples/sound_synth/sound_synth examples/sound_synth/screenshot.png 2
bash scripts/with-test-servers.sh bash scripts/drive-example.sh build/examples/sound_input/sound_input examples/sound_input/screenshot.png 2
