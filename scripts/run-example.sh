#!/usr/bin/env bash
# Installs what is missing, builds the library and the tour (examples/tour:
# shapes and text, an image, a TrueType font, a sound with its spectrum, a
# movie and the test camera, on one screen), and runs it. With a display it
# simply opens the window. Without one it runs inside Xvfb, takes a
# screenshot, presses Escape for real and reports the exit status.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tour
# The framework's test camera, for machines without one.
export KITEWIRE_FAKE_CAMERA=1

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd build/examples/tour  # its data/ folder is beside it
  exec ./tour
fi

echo "run-example: no display found; running the tour inside Xvfb"
exec bash scripts/with-test-servers.sh \
  bash scripts/drive-example.sh ./build/examples/tour/tour build/example-screenshot.png 3
