#!/usr/bin/env bash
# Refreshes the examples' screenshots: builds the examples, then runs each one
# under the private test servers, screenshots its window and ends it with Escape.
# One line per example below: program, screenshot, seconds to settle.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

bash scripts/with-test-servers.sh bash -c '
set -e
bash scripts/drive-example.sh build/examples/type_font/type_font examples/type_font/screenshot.png 2
bash scripts/drive-example.sh build/examples/graphics_image/graphics_image examples/graphics_image/screenshot.png 2
bash scripts/drive-example.sh build/examples/sound_synth/sound_synth examples/sound_synth/screenshot.png 2
bash scripts/drive-example.sh build/examples/sound_input/sound_input examples/sound_input/screenshot.png 2
bash scripts/drive-example.sh build/examples/sound_player/sound_player examples/sound_player/screenshot.png 2
bash scripts/drive-example.sh build/examples/graphics_shapes/graphics_shapes examples/graphics_shapes/screenshot.png 1
bash scripts/drive-example.sh build/examples/graphics_clock/graphics_clock examples/graphics_clock/screenshot.png 2
bash scripts/drive-example.sh build/examples/graphics_flowfield/graphics_flowfield examples/graphics_flowfield/screenshot.png 4
bash scripts/drive-example.sh build/examples/graphics_shader/graphics_shader examples/graphics_shader/screenshot.png 2
bash scripts/drive-example.sh build/examples/graphics_trails/graphics_trails examples/graphics_trails/screenshot.png 3
bash scripts/drive-example.sh build/examples/graphics_3d/graphics_3d examples/graphics_3d/screenshot.png 2
bash scripts/drive-example.sh build/examples/graphics_circles/graphics_circles examples/graphics_circles/screenshot.png 3
bash scripts/drive-example.sh build/examples/video_player/video_player examples/video_player/screenshot.png 3
KITEWIRE_FAKE_CAMERA=1 bash scripts/drive-example.sh build/examples/video_grabber/video_grabber examples/video_grabber/screenshot.png 2
KITEWIRE_FAKE_CAMERA=1 bash scripts/drive-example.sh build/examples/tour/tour examples/tour/screenshot.png 3
'
bash scripts/with-test-servers.sh bash scripts/with-serial-device.sh /tmp/kwserial-example bash scripts/drive-example.sh build/examples/communication_serial/communication_serial examples/communication_serial/screenshot.png 2
