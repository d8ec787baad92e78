#!/usr/bin/env bash
# Makes the small picture files the image tests load, with netpbm (and
# ImageMagick for the one WebP file; nothing of FreeImage's), from pixel
# values written out below. Every picture
# has a top row that differs from its bottom row. Run it from anywhere; it
# rewrites the files beside itself:
#   rgb.png      4x3 RGB             palette.gif  the same, 8-bit palettised
#   grey.png     3x2 8-bit grey      rgb16.png    2x2 RGB, 16 bits a sample
#   grey16.png   2x2 16-bit grey     miniswhite.tif  grey.png stored inverted
#   mono.bmp     8x2 1-bit           rgba.png     2x2 RGBA
#   photo.jpg    16x16 JPEG, red top half, blue bottom half
#   empty.png (no bytes), truncated.png (half of rgb.png), random.png (noise)
#   tga-id-overrun.tga, huge.*: headers that do not fit the file or declare
#   far more pixels than it holds; xbm-few-values.xbm: an X bitmap with too
#   few values; sound.xbm: a proper one; float-*: 32-bit float pictures
#   xbm-late-declaration.xbm (kept as the fuzzer found it, not made here): an
#   X bitmap whose array is declared on its last line, after values that
#   FreeImage does not count
#   rle.tga, rle-mapped.tga, png.ico: proper files of the kinds whose
#   checks rebuild or look inside them; ico-bit-count.ico and the other
#   files at the end: files those checks refuse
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

# Files that are not what they claim. Written byte by byte from hex.
bytes() { printf "$(printf '%s' "$*" | tr -d ' ' | sed 's/../\\x&/g')"; }
# Patches bytes (hex) into a file at a byte offset.
patch() { bytes "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# An RLE TGA of 8 x 6 whose ID field claims 128 bytes of a 42-byte file.
bytes 80000a000000000000000000080006001800870008ff873300cc876600998799006687cc003387ff0000 \
  >tga-id-overrun.tga
# A 118-byte 4-bit BMP declaring 30000 x 30000 pixels and holding none.
bytes 424d 76000000 00000000 76000000 28000000 30750000 30750000 0100 0400 00000000 \
  00000000 00000000 00000000 10000000 00000000 >huge.bmp
head -c 64 /dev/zero >>huge.bmp
# 65535 x 65535 pictures (65500, the most libjpeg takes, for the JPEG): a PNG
# with a valid header, one IDAT of 16 zero bytes
# and its end; a 1 x 1 JPEG, GIF and RLE TGA with their sizes patched.
bytes 89504e470d0a1a0a0000000d494844520000ffff0000ffff080200000039674e070000000b49444154 \
  789c63604005000010000139bd8f650000000049454e44ae426082 >huge.png
echo "P3 1 1 255 255 0 0" >"$tmp/one.ppm"
pnmtojpeg "$tmp/one.ppm" >huge.jpg
sof=$(grep -obUaP '\xff\xc0' huge.jpg | head -1 | cut -d: -f1)
patch huge.jpg $((sof + 5)) ffdcffdc
ppmtogif "$tmp/one.ppm" >huge.gif 2>/dev/null
patch huge.gif 6 ffffffff
bytes 00000a000000000000000000 ffff ffff 1800 8100ff0000 >huge.tga

# 32-bit float pictures, 2 columns and 3 rows, top row first as drawn (PFM
# stores the bottom row first, little-endian when the scale is negative).
#   grey.pfm     0.0 0.25 / 0.5 1.0 / 2.0 -1.0
#   rgb.pfm      red green / blue white / black (4, 4, 4)
#   rgb.hdr      the colours of rgb.pfm in Radiance's RGBE form
{
  printf 'Pf\n2 3\n-1.0\n'
  bytes 00000040 000080bf  0000003f 0000803f  00000000 0000803e
} >float-grey.pfm
{
  printf 'PF\n2 3\n-1.0\n'
  bytes 00000000 00000000 00000000  00008040 00008040 00008040
  bytes 00000000 00000000 0000803f  0000803f 0000803f 0000803f
  bytes 0000803f 00000000 00000000  00000000 0000803f 00000000
} >float-rgb.pfm
{
  printf '#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 2\n'
  bytes 80000081 00800081  00008081 80808081  00000000 80808083
} >float-rgb.hdr

# An X bitmap of 4 x 3 that holds one of the three values its size needs
# (found by fuzzing: FreeImage's reader kept looking for the others for ever),
# and a sound one.
{
  printf '#define noname_width 4\n#define noname_height 3\nstatic char nonam'
  bytes 9ba09d9a
  printf 'x0f,0x02};\n'
} >xbm-few-values.xbm
printf '#define sound_width 4\n#define sound_height 3\nstatic char sound_bits[] = {\n  0x05, 0x0a, 0x0f};\n' \
  >sound.xbm

# A bitmap whose width is 32 nines, which FreeImage adds up in an int to -1
# (found by fuzzing: its reader then wrote past its row buffer), and a grey
# picture of 3 x 2 with comments in its header, which loads.
{
  printf 'P4\n%s 2\n' "$(printf '9%.0s' {1..32})"
  bytes ffff0000
} >pbm-width-wraps.pbm
{
  printf 'P5\n# made by hand\n3 # wide\n2\n255\n'
  bytes 0a141e 28323c
} >commented.pgm

# X pixmaps of two characters a pixel: one whose row holds one pixel of the
# four its header gives (found by fuzzing: FreeImage read past the row), one
# whose colour line is shorter than a pixel's characters (FreeImage leaks
# it), and a proper one of 2 x 2.
printf '/* XPM */\nstatic char *short_row[] = {\n"4 1 1 2",\n"aa c #FF0000",\n"aa"\n};\n' \
  >xpm-short-row.xpm
printf '/* XPM */\nstatic char *short_colour[] = {\n"2 1 2 2",\n"a",\n"bb c #FFFFFF",\n"bbbb"\n};\n' \
  >xpm-short-colour.xpm
printf '/* XPM */\nstatic char *two[] = {\n"2 2 2 2",\n"aa c #FF0000",\n"bb c #0000FF",\n"aabb",\n"bbaa"\n};\n' \
  >two.xpm

# Files that end, or point, where FreeImage does not look (found by fuzzing):
# rgb.iff whole and an IFF picture cut before its BODY, rgb.ico whole and an
# icon file cut inside its picture's header (FreeImage read on for ever, or
# took a size from past the end), a GIF of 4 x 3 whose frame declares
# 65535 x 65535 pixels, and an X bitmap that ends inside its last value
# (FreeImage looked for its end for ever).
ppmtoilbm "$tmp/rgb.ppm" >"$tmp/rgb.iff" 2>/dev/null
cp "$tmp/rgb.iff" rgb.iff
head -c 60 rgb.iff >iff-truncated.iff
ppmtowinicon "$tmp/rgb.ppm" >"$tmp/rgb.ico" 2>/dev/null
cp "$tmp/rgb.ico" rgb.ico
head -c 31 rgb.ico >ico-truncated.ico
cp palette.gif gif-huge-frame.gif
patch gif-huge-frame.gif 66 ffffffff
printf '#define cut_width 4\n#define cut_height 3\nstatic char cut_bits[] = {\n  0x05, 0x0a, 0x0' \
  >xbm-cut-value.xbm

# Pictures whose size FreeImage cannot read before it decodes them, each
# declaring 65535 x 65535 pixels (an IFF picture declaring 32767 x 65535 was
# found by fuzzing: FreeImage set out to allocate it), and a proper WBMP
# picture of rgb.ppm in black and white. The SGI and WBMP ones have no room
# for the tables or rows they declare, which makes them no pictures of their
# kind (the tests write a whole SGI one).
cp rgb.iff huge.iff
patch huge.iff 20 ffffffff
pnmtosgi "$tmp/rgb.ppm" >huge.sgi 2>/dev/null
patch huge.sgi 6 ffffffff
bytes 0000 83ff7f 83ff7f 00 >huge.wbmp
ppmtopgm "$tmp/rgb.ppm" | pgmtopbm -threshold 2>/dev/null | pbmtowbmp >mono.wbmp
# A DDS header of 24-bit RGB; a JPEG 2000 codestream's SIZ marker; a JP2
# file's signature, file type and header boxes; an MNG signature and header.
bytes 44445320 7c000000 07100000 ffff0000 ffff0000 00000000 00000000 00000000 \
  0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 \
  20000000 40000000 00000000 18000000 0000ff00 00ff0000 ff000000 00000000 \
  00100000 00000000 00000000 00000000 00000000 >huge.dds
bytes ff4fff51 0029 0000 0000ffff 0000ffff 00000000 00000000 0000ffff 0000ffff \
  00000000 00000000 0001 070101 >huge.j2k
bytes 0000000c 6a502020 0d0a870a 00000014 66747970 6a703220 00000000 6a703220 \
  0000001e 6a703268 00000016 69686472 0000ffff 0000ffff 0003 07 07 00 00 >huge.jp2
bytes 8a4d4e47 0d0a1a0a 0000001c 4d484452 0000ffff 0000ffff 00000001 00000000 \
  00000000 00000000 00000000 00000000 00000000 4d454e44 00000000 >huge.mng

# Photoshop files of 2 x 1 RGB pixels, raw: a proper one (red, green), one
# whose header gives 127 bits a channel (found by fuzzing: FreeImage wrote
# past its row buffer), one 2^32 - 252 pixels wide (FreeImage allocated
# 4 GiB for a row), and the proper one marked run-length encoded, whose
# rows then unpack past their end (FreeImage cleared a negative number of
# bytes).
bytes 38425053 0001 000000000000 0003 00000001 00000002 0008 0003 00000000 00000000 00000000 \
  0000 ff00 00ff 0000 >two.psd
bytes 38425053 0001 000000000000 0003 00000001 00000002 007f 0003 00000000 00000000 00000000 \
  0000 ff00 00ff 0000 >psd-depth.psd
bytes 38425053 0001 000000000000 0003 00000001 ffffff04 0008 0003 00000000 00000000 00000000 \
  0000 ff00 00ff 0000 >psd-wide.psd
bytes 38425053 0001 000000000000 0003 00000001 00000002 0008 0003 00000000 00000000 00000000 \
  0001 ff00 00ff 0000 >psd-run-overrun.psd

# An SGI picture 4 pixels wide that declares 65,535 rows of 65,535 channels
# (found by fuzzing: the size of FreeImage's offset tables overflowed).
pnmtosgi "$tmp/rgb.ppm" >sgi-channels.sgi 2>/dev/null
patch sgi-channels.sgi 8 ffffffff

# A PICT picture of rgb.ppm at twice its size (PICT pictures are refused).
pnmenlarge 2 "$tmp/rgb.ppm" | ppmtopict 2>/dev/null >rgb.pct

# An MNG file of a signature and an empty chunk with no MEND after it (found
# by fuzzing: FreeImage read on for ever).
bytes 8a4d4e47 0d0a1a0a 00000000 00000000 00000000 000000 >mng-no-end.mng

# Proper files of the kinds the checks look inside: run-length TGA pictures
# of rgb.ppm in true colour and colour-mapped (netpbm's TGA writer packs
# runs), and an icon whose one picture is rgb.png.
pamtotga -rgb "$tmp/rgb.ppm" >rle.tga
pamtotga -cmap "$tmp/rgb.ppm" >rle-mapped.tga 2>/dev/null
size=$(stat -c %s rgb.png)
{
  bytes 0000 0100 0100 04 03 00 00 0100 2000
  bytes "$(printf '%02x%02x%02x%02x' $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) $((size >> 24)))" 16000000
  cat rgb.png
} >png.ico

# Files the checks refuse:
# - an icon of 70 bytes whose bitmap header gives 15 bits a pixel (found by
#   fuzzing: FreeImage wrote past its rows);
bytes 00000100010004031000015a50462800000016000000280000000400000002000000 \
  00000f000000000000000000000000010000000000000000000000ec0000306000000000 >ico-bit-count.ico
# - a run-length TGA of 4 x 3 whose first packet is a run of 128 pixels;
bytes 00000a000000000000000000040003001800 ff 0000ff >tga-rle-overrun.tga
# - palette.gif with an LZW code size of 12, beyond the format's 8 and the
#   string table FreeImage decodes with;
cp palette.gif gif-code-size.gif
patch gif-code-size.gif 71 0c
# - a Radiance picture whose comment line is 256 bytes long, which FreeImage
#   reads into a buffer of 256 without its end and copies into one of 256;
{
  printf '#?RADIANCE\n# %s\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n' "$(printf 'x%.0s' {1..253})"
  bytes 80808081
} >hdr-long-line.hdr
# - a plain grey map whose sample has eleven digits, more than FreeImage's
#   int holds;
printf 'P2\n1 1\n255\n99999999999\n' >pgm-big-sample.pgm
# - a PFM picture and a BMP cut inside their samples.
head -c 40 float-rgb.pfm >pfm-cut.pfm
head -c 66 mono.bmp >bmp-cut.bmp

# photo.jpg with an Exif segment (its description tag and Exif directory
# pointing far past it) and an IPTC segment of a resource that claims 4 GiB:
# FreeImage's own parsers of those are never handed them, and the picture
# loads as photo.jpg does.
{
  head -c 2 photo.jpg
  bytes ffe1002e 457869660000 49492a00 08000000 0200 0e010200 f0ffffff 10000000 \
    69870400 01000000 f0ffff7f 00000000
  bytes ffed0021 50686f746f73686f7020332e3000 3842494d 0404 0000 fffffff0 1c0200ffff
  tail -c +3 photo.jpg
} >exif.jpg

# rgb.ppm as a lossless WebP file in the extended form, with an EXIF chunk
# after its picture (made with ImageMagick, then wrapped by hand): the EXIF
# chunk is left out of what FreeImage reads, the picture is whole.
convert "$tmp/rgb.ppm" -define webp:lossless=true "webp:$tmp/rgb.webp"
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24)); }
tail -c +13 "$tmp/rgb.webp" >"$tmp/vp8l"
exif=45786966000049492a00080000000000
{
  bytes 56503858 0a000000 08000000 030000 020000
  cat "$tmp/vp8l"
  bytes 45584946 "$(le32 $((${#exif} / 2)))" $exif
} >"$tmp/chunks"
{
  bytes 52494646 "$(le32 $(($(stat -c %s "$tmp/chunks") + 4)))" 57454250
  cat "$tmp/chunks"
} >exif.webp

# An OpenEXR file cut inside its header (found by fuzzing: FreeImage's stream
# never told OpenEXR the file had ended, and it read on for ever).
bytes 762f3101 02000000 fffffd40 >exr-cut.exr

# An OpenEXR file of 2 x 1 pixels, red and blue, in half floats without
# compression, written out by hand: its header, chunk table and one chunk.
bytes 762f3101020000006368616e6e656c730063686c697374003700000042000100000000000000 \
  0100000001000000470001000000000000000100000001000000520001000000000000000100 \
  00000100000000636f6d7072657373696f6e00636f6d7072657373696f6e0001000000006461 \
  746157696e646f7700626f783269001000000000000000000000000100000000000000646973 \
  706c617957696e646f7700626f7832690010000000000000000000000001000000000000006c \
  696e654f72646572006c696e654f72646572000100000000706978656c417370656374526174 \
  696f00666c6f617400040000000000803f73637265656e57696e646f7743656e746572007632 \
  660008000000000000000000000073637265656e57696e646f77576964746800666c6f617400 \
  040000000000803f004101000000000000000000000c0000000000003c00000000003c0000 >two.exr

# two.exr with a data window from line -2^31 to line 0: 2 x 2147483649 pixels
# (found by fuzzing: OpenEXR, reading the header alone, set out to allocate a
# table of every line).
cp two.exr huge.exr
patch huge.exr 137 00000080
