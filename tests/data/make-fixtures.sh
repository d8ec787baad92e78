#!/usr/bin/env bash
# Makes the small picture files the image tests load, with netpbm (and
# nothing of FreeImage's), from pixel values written out below. Every picture
# has a top row that differs from its bottom row. Run it from anywhere; it
# rewrites the files beside itself:
#   rgb.png      4x3 RGB             palette.gif  the same, 8-bit palettised
#   grey.png     3x2 8-bit grey      rgb16.png    2x2 RGB, 16 bits a sample
#   grey16.png   2x2 16-bit grey     miniswhite.tif  grey.png stored inverted
#   mono.bmp     8x2 1-bit           rgba.png     2x2 RGBA
#   photo.jpg    16x16 JPEG, red top half, blue bottom half
#   empty.png (no bytes), truncated.png (half of rgb.png), random.png (noise)
set -euo pipefail
cd "$(dirname "$0")"
export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/rgb.ppm" <<'PNM'
P3 4 3 255
255 0 0   0 255 0   0 0 255   255 255 255
10 20 30  40 50 60  70 80 90  100 110 120
0 0 0     255 255 0 0 255 255 255 0 255
PNM
pnmtopng -force "$tmp/rgb.ppm" >rgb.png
ppmtogif "$tmp/rgb.ppm" >palette.gif 2>/dev/null

cat >"$tmp/grey.pgm" <<'PNM'
P2 3 2 255
0 64 128
192 255 32
PNM
pnmtopng -force "$tmp/grey.pgm" >grey.png
# 8-bit grey where 0 means white: the file stores the inverted samples.
pnmtotiff -miniswhite <"$tmp/grey.pgm" >miniswhite.tif 2>/dev/null

cat >"$tmp/rgb16.ppm" <<'PNM'
P3 2 2 65535
65535 0 0  0 65535 0
0 0 65535  32900 32900 32900
PNM
pnmtopng -force "$tmp/rgb16.ppm" >rgb16.png

cat >"$tmp/grey16.pgm" <<'PNM'
P2 2 2 65535
0 1000
40000 65535
PNM
pnmtopng -force "$tmp/grey16.pgm" >grey16.png

# In PBM 1 is black.
cat >"$tmp/mono.pbm" <<'PNM'
P1 8 2
1 0 1 0 1 0 1 0
0 0 0 0 1 1 1 1
PNM
ppmtobmp -bpp=1 "$tmp/mono.pbm" >mono.bmp 2>/dev/null

cat >"$tmp/rgba.ppm" <<'PNM'
P3 2 2 255
255 0 0  0 255 0
0 0 255  255 255 255
PNM
cat >"$tmp/alpha.pgm" <<'PNM'
P2 2 2 255
255 128
64 0
PNM
pnmtopng -force -alpha="$tmp/alpha.pgm" "$tmp/rgba.ppm" >rgba.png

{
  echo "P3 16 16 255"
  for y in $(seq 0 15); do
    for x in $(seq 0 15); do
      if [ "$y" -lt 8 ]; then echo "255 0 0"; else echo "0 0 255"; fi
    done
  done
} >"$tmp/photo.ppm"
pnmtojpeg -quality=95 -sample=1x1 "$tmp/photo.ppm" >photo.jpg

: >empty.png
head -c "$(($(stat -c %s rgb.png) / 2))" rgb.png >truncated.png
awk 'BEGIN { srand(7); for (i = 0; i < 256; i++) printf "%c", int(rand() * 256) }' >random.png
