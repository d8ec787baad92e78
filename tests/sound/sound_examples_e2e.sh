#!/usr/bin/env bash
# A sound example end to end, on the current display and JACK server: it must
# open its window, draw its trace in the given colour (which needs blocks from
# the stream), and end with status 0 on a real Escape key press.
#   sound_examples_e2e.sh PROGRAM SCREENSHOT.png TRACE_COLOUR MIN_PIXELS
set -euo pipefail
program=$1
shot=$2
colour=$3
min_pixels=$4

drive=$(bash "$(dirname "$0")/../../scripts/drive-example.sh" "$program" "$shot" 2)
echo "$drive"

# The driver moves the window fully on screen, so the screenshot is the whole
# window.
size=$(echo "$drive" | sed -n 's/^drive-example: window \([0-9]*x[0-9]*\),.*/\1/p')
[ "$size" = "640x480" ] || { echo "window is $size, not 640x480"; exit 1; }
shot_size=$(identify -format '%wx%h' "$shot")
[ "$shot_size" = "640x480" ] || { echo "screenshot is $shot_size, not 640x480"; exit 1; }
pixels=$(convert "$shot" -depth 8 txt:- | grep -c "$colour" || true)
[ "$pixels" -ge "$min_pixels" ] ||
  { echo "only $pixels pixels of $colour, expected at least $min_pixels"; exit 1; }
echo "$(basename "$program"): 640x480, $pixels trace pixels, exited with status 0"
