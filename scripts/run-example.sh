#!/usr/bin/env bash
# Installs what is missing, builds the library and the example application,
# and runs the example. With a display it simply opens the window. Without
# one it runs inside Xvfb, takes a screenshot, presses Escape for real and
# reports the exit status.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kitewire_example

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec ./build/app/kitewire_example
fi

echo "run-example: no display found; running the example inside Xvfb"
exec bash scripts/with-test-servers.sh \
  bash scripts/drive-example.sh ./build/app/kitewire_example build/example-screenshot.png
