#!/usr/bin/env bash
# Draws the example's picture with ImageMagick: a sky over a ground, a sun,
# and a white sign in the top-left corner, so a picture upside down shows.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 400x300 gradient:'#2a5298'-'#9fd3f5' \
  -fill '#3d7a2e' -draw 'rectangle 0,220 399,299' \
  -fill '#ffcc00' -draw 'circle 300,90 340,90' \
  -fill white -draw 'rectangle 20,20 140,60' \
  -fill '#c0392b' -draw 'polygon 60,220 120,150 180,220' \
  -alpha off -depth 8 -strip data/picture.png
