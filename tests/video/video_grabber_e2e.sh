#!/usr/bin/env bash
# The video grabber example end to end on the fake camera: its window must
# show the camera's picture upright (white bar left, black bar right, grey
# band at the bottom) and a real Escape key press must end it with status 0.
#   video_grabber_e2e.sh PROGRAM SCREENSHOT.png
set -euo pipefail
program=$1
shot=$2

export KITEWIRE_FAKE_CAMERA=1
drive=$(bash "$(dirname "$0")/../../scripts/drive-example.sh" "$program" "$shot" 2)
echo "$drive"

shot_size=$(identify -format '%wx%h' "$shot")
[ "$shot_size" = "680x560" ] || { echo "screenshot is $shot_size, not 680x560"; exit 1; }
# The picture is drawn at (20, 20), 640 x 480: sample bar centres and the band.
check() {
  local x=$1 y=$2 r=$3 g=$4 b=$5
  read -r sr sg sb < <(convert "$shot" -crop "1x1+$x+$y" -depth 8 txt:- |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
  for pair in "$sr $r" "$sg $g" "$sb $b"; do
    set -- $pair
    local d=$(($1 - $2))
    [ "${d#-}" -le 6 ] || { echo "pixel ($x, $y) is $sr,$sg,$sb, expected $r,$g,$b"; exit 1; }
  done
}
check 60 180 255 255 255
check 140 180 255 255 0
check 620 180 0 0 0
check 340 440 128 128 128
echo "video_grabber: 680x560, colour bars upright, exited with status 0"
