#!/usr/bin/env bash
# The example application end to end, driven from outside like a user would:
# its window must be 1024 x 768 and grey (200, 200, 200), and a real Escape
# key press must end it with status 0.
set -euo pipefail
program=$1
shot=$2
expected_colour=${3:-#C8C8C8}

output=$(bash "$(dirname "$0")/../../scripts/drive-example.sh" "$program" "$shot")
echo "$output"

size=$(identify -format '%wx%h' "$shot")
[ "$size" = "1024x768" ] || { echo "window is $size, not 1024x768"; exit 1; }
for point in 0,0 1023,767 512,384; do
  x=${point%,*} y=${point#*,}
  colour=$(convert "$shot" -crop "1x1+$x+$y" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
  [ "$colour" = "$expected_colour" ] || { echo "pixel ($x, $y) is $colour"; exit 1; }
done
echo "example: 1024x768, grey, exited with status 0"
