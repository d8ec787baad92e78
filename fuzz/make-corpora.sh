#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets: small valid inputs, one folder
# per target under fuzz/corpus/. Run it from anywhere; it rewrites the folders.
#   image_fuzzer        the image fixtures of tests/data (the hostile ones too,
#                       so every run checks them again) and the same 4 x 3
#                       picture in every other format netpbm and ImageMagick
#                       write that FreeImage reads
#   font_fuzzer         a small BDF font (the TrueType font of tests/data is
#                       added by scripts/fuzz.sh, not copied)
#   serial_tree_fuzzer  system trees with the kinds of serial port the listing
#                       knows, in the fuzzer's own text form
#   sound_fuzzer        tiny sound files, mono and stereo, in every format the
#                       decoders read, written with libsndfile by
#                       make_sound_corpus.cpp, and a chained Ogg cut short
#   movie_fuzzer        tiny movies in the containers and codecs the movie
#                       layer meets most, made with ffmpeg's test sources
#   events_fuzzer       events files of headless runs: every verb, key names,
#                       comments and blank lines
#   shader_fuzzer       fragment shaders: GLSL 1.20 with uniforms, a sampler
#                       and a loop, a later version, and one with an error
set -euo pipefail
cd "$(dirname "$0")"
export LC_ALL=C
data=../tests/data
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rm -rf corpus
mkdir -p corpus/image_fuzzer corpus/font_fuzzer corpus/serial_tree_fuzzer corpus/sound_fuzzer \
  corpus/movie_fuzzer corpus/events_fuzzer corpus/shader_fuzzer

# Images.
images=corpus/image_fuzzer
for f in rgb.png palette.gif grey.png rgb16.png grey16.png miniswhite.tif mono.bmp rgba.png \
  photo.jpg float-grey.pfm float-rgb.pfm float-rgb.hdr tga-id-overrun.tga huge.bmp huge.png \
  huge.jpg huge.gif huge.tga xbm-few-values.xbm xbm-late-declaration.xbm sound.xbm \
  hdr-negative-height.hdr pbm-width-wraps.pbm commented.pgm xpm-short-row.xpm \
  xpm-short-colour.xpm two.xpm iff-truncated.iff ico-truncated.ico gif-huge-frame.gif \
  xbm-cut-value.xbm psd-depth.psd psd-wide.psd psd-run-overrun.psd sgi-channels.sgi two.psd \
  huge.iff huge.sgi huge.dds huge.j2k huge.jp2 huge.mng mng-no-end.mng rle.tga rle-mapped.tga \
  png.ico ico-bit-count.ico tga-rle-overrun.tga gif-code-size.gif hdr-long-line.hdr \
  pgm-big-sample.pgm pfm-cut.pfm bmp-cut.bmp exif.jpg exif.webp \
  exr-cut.exr two.exr huge.exr; do
  cp "$data/$f" "$images/$f"
done
# Formats FreeImage knows only by name: the image fuzzer takes the name
# from an "ext:NAME" line before the picture.
for f in huge.wbmp; do
  { printf 'ext:%s\n' "${f##*.}"; cat "$data/$f"; } >"$images/$f"
done
cat >"$tmp/rgb.ppm" <<'PNM'
P3 4 3 255
255 0 0   0 255 0   0 0 255   255 255 255
10 20 30  40 50 60  70 80 90  100 110 120
0 0 0     255 255 0 0 255 255 255 0 255
PNM
pamtopnm -plain "$tmp/rgb.ppm" >"$images/plain.ppm"
pamtopnm "$tmp/rgb.ppm" >"$images/raw.ppm"
ppmtopgm "$tmp/rgb.ppm" >"$images/raw.pgm"
ppmtopgm "$tmp/rgb.ppm" | pgmtopbm -threshold 2>/dev/null >"$images/raw.pbm"
ppmtotga -rgb "$tmp/rgb.ppm" >"$images/rgb.tga" 2>/dev/null
ppmtotga -cmap "$tmp/rgb.ppm" >"$images/mapped.tga" 2>/dev/null
ppmtopgm "$tmp/rgb.ppm" | pamtotga -norle >"$images/grey.tga" 2>/dev/null || true
ppmtopcx "$tmp/rgb.ppm" >"$images/rgb.pcx" 2>/dev/null
pnmtosgi "$tmp/rgb.ppm" >"$images/rgb.sgi" 2>/dev/null
pnmtorast "$tmp/rgb.ppm" >"$images/rgb.ras" 2>/dev/null
ppmtoxpm "$tmp/rgb.ppm" >"$images/rgb.xpm" 2>/dev/null
ppmtopgm "$tmp/rgb.ppm" | pgmtopbm -threshold 2>/dev/null | pbmtoxbm >"$images/mono.xbm"
{
  printf 'ext:wbmp\n'
  ppmtopgm "$tmp/rgb.ppm" | pgmtopbm -threshold 2>/dev/null | pbmtowbmp
} >"$images/mono.wbmp"
ppmtowinicon "$tmp/rgb.ppm" >"$images/rgb.ico" 2>/dev/null
pnmtotiff -lzw "$tmp/rgb.ppm" >"$images/lzw.tif" 2>/dev/null
ppmtoilbm "$tmp/rgb.ppm" >"$images/rgb.iff" 2>/dev/null
pnmtojpeg -progressive "$tmp/rgb.ppm" >"$images/progressive.jpg"
# Kinds of the formats read that netpbm does not write: run-length BMP and
# TGA, interlaced and animated GIF, a run-length Radiance picture, an icon of
# two pictures, 16-bit and plain Netpbm.
convert "$tmp/rgb.ppm" -scale 400% -colors 200 -type palette -compress RLE "bmp3:$images/rle8.bmp"
convert "$tmp/rgb.ppm" -scale 400% -interlace GIF "$images/interlaced.gif"
convert "$tmp/rgb.ppm" -scale 200% \( +clone -negate \) -loop 0 "$images/anim.gif"
convert "$tmp/rgb.ppm" -scale 300% "$images/rle.hdr"
convert "$tmp/rgb.ppm" -scale 800% -define icon:auto-resize=32,16 "$images/multi.ico"
convert "$tmp/rgb.ppm" -compress none -depth 16 "$images/plain16.ppm"
convert "$tmp/rgb.ppm" -colorspace gray -depth 16 "$images/raw16.pgm"
convert "$tmp/rgb.ppm" -compress none -monochrome "$images/plain.pbm"
convert "$tmp/rgb.ppm" -alpha set -compress RLE "tga:$images/rle32.tga"
convert "$tmp/rgb.ppm" -colorspace gray -compress RLE "tga:$images/rlegrey.tga"
for format in psd dds webp; do
  convert "$tmp/rgb.ppm" "$images/rgb.$format" 2>/dev/null || rm -f "$images/rgb.$format"
done

# Fonts: a BDF font of three glyphs, "!", "A" and "p".
cat >corpus/font_fuzzer/small.bdf <<'BDF'
STARTFONT 2.1
FONT -kitewire-seed-medium-r-normal--8-80-75-75-c-60-iso8859-1
SIZE 8 75 75
FONTBOUNDINGBOX 6 8 0 -2
STARTPROPERTIES 2
FONT_ASCENT 6
FONT_DESCENT 2
ENDPROPERTIES
CHARS 3
STARTCHAR exclam
ENCODING 33
SWIDTH 500 0
DWIDTH 6 0
BBX 1 6 2 0
BITMAP
80
80
80
80
00
80
ENDCHAR
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 6 0
BBX 5 6 0 0
BITMAP
20
50
88
F8
88
88
ENDCHAR
STARTCHAR p
ENCODING 112
SWIDTH 500 0
DWIDTH 6 0
BBX 4 6 0 -2
BITMAP
E0
90
90
E0
80
80
ENDCHAR
ENDFONT
BDF

# Serial trees. The full machine of the listing's tests, and one tree per kind
# of port.
trees=corpus/serial_tree_fuzzer
usb=sys/devices/pci0000:00/0000:00:14.0/usb1
cat >"$trees/usb-adapter.txt" <<TREE
f $usb/1-2/idVendor 0403
f $usb/1-2/idProduct 6001
f $usb/1-2/manufacturer FTDI
f $usb/1-2/product FT232R USB UART
f $usb/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0/dev 188:0
l $usb/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0/device ../../../ttyUSB0
l sys/class/tty/ttyUSB0 ../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0
TREE
cat >"$trees/cdc-acm-with-udev.txt" <<TREE
f $usb/1-4/idVendor 1a86
f $usb/1-4/idProduct 7523
f $usb/1-4/1-4:1.0/tty/ttyACM0/dev 166:0
l $usb/1-4/1-4:1.0/tty/ttyACM0/device ../../../1-4:1.0
l sys/class/tty/ttyACM0 ../../devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/tty/ttyACM0
f run/udev/data/c166:0 I:123\nE:ID_VENDOR_FROM_DATABASE=QinHeng Electronics\nE:ID_MODEL_FROM_DATABASE=CH340 serial converter
TREE
cat >"$trees/on-board-uarts.txt" <<'TREE'
f sys/devices/pnp0/00:00/id PNP0501
f sys/devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0/dev 4:64
f sys/devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0/type 4
l sys/devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0/device ../../../00:00:0.0
l sys/class/tty/ttyS0 ../../devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0
f sys/devices/platform/serial8250/tty/ttyS1/dev 4:65
f sys/devices/platform/serial8250/tty/ttyS1/type 0
l sys/devices/platform/serial8250/tty/ttyS1/device ../../../serial8250
l sys/class/tty/ttyS1 ../../devices/platform/serial8250/tty/ttyS1
f sys/devices/platform/serial8250/tty/ttyS10/dev 4:74
f sys/devices/platform/serial8250/tty/ttyS10/type 4
l sys/devices/platform/serial8250/tty/ttyS10/device ../../../serial8250
l sys/class/tty/ttyS10 ../../devices/platform/serial8250/tty/ttyS10
d sys/devices/virtual/tty/tty1
l sys/class/tty/tty1 ../../devices/virtual/tty/tty1
d sys/devices/virtual/tty/ptmx
l sys/class/tty/ptmx ../../devices/virtual/tty/ptmx
TREE
cat "$trees"/*.txt >"$tmp/all.txt"
mv "$tmp/all.txt" "$trees/whole-machine.txt"

# Sounds.
c++ -O1 -o "$tmp/make_sound_corpus" make_sound_corpus.cpp -lsndfile
"$tmp/make_sound_corpus" corpus/sound_fuzzer
# A chained Ogg Vorbis file whose second link (another serial number) is cut
# after its first page: libvorbisfile leaks the link's serial numbers there.
python3 - corpus/sound_fuzzer/2ch-vorbis.ogg corpus/sound_fuzzer/chained-cut-link.ogg <<'PY'
import struct, sys
def crc(data):
    value = 0
    for byte in data:
        value ^= byte << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7 if value & 0x80000000 else value << 1) & 0xFFFFFFFF
    return value
data = open(sys.argv[1], "rb").read()
segments = data[26]
first = bytearray(data[:27 + segments + sum(data[27:27 + segments])])
first[14:18] = struct.pack("<I", 0x4B570002)
first[22:26] = bytes(4)
first[22:26] = struct.pack("<I", crc(first))
open(sys.argv[2], "wb").write(data + bytes(first))
PY

# Movies: 32 x 24, half a second at 10 frames per second.
make_movie() {
  ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x24:rate=10 -t 0.5 "$@"
}
make_movie -c:v libx264 -pix_fmt yuv420p -g 3 corpus/movie_fuzzer/h264.mp4
make_movie -c:v mpeg4 -g 3 corpus/movie_fuzzer/mpeg4.avi
make_movie -c:v libvpx -b:v 50k corpus/movie_fuzzer/vp8.webm
make_movie -c:v mjpeg corpus/movie_fuzzer/mjpeg.mkv
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=frequency=440 \
  -t 0.5 -c:v mpeg4 -c:a aac -shortest corpus/movie_fuzzer/sound.mp4

# Events files.
printf '12 key a\n12 release a\n40 key F1\n41 release F12\n' >corpus/events_fuzzer/keys.txt
printf '# pointer\n30 move 100 200\n31 press 100 200 0\n\n33 drag 140 220 2\n34 unpress 140 220 1\n' \
  >corpus/events_fuzzer/pointer.txt
printf '5 key #233\r\n6\tkey\tEscape\r\n 7 key Space\n8 key PageDown\n' >corpus/events_fuzzer/mixed.txt
printf '3 scroll 10 20 0 2.5\n4 scroll -5 7 -1.25 1e3\n10 resize 300 200\n' >corpus/events_fuzzer/scroll.txt

# Fragment shaders.
printf '#version 120\nuniform vec4 colour;\nuniform sampler2DRect image;\nvoid main() {\n  vec4 sum = vec4(0.0);\n  for (int i = 0; i < 4; i++) sum += texture2DRect(image, gl_FragCoord.xy + float(i));\n  gl_FragColor = colour * gl_Color + sum * 0.25;\n}\n' \
  >corpus/shader_fuzzer/uniforms.frag
printf '#version 330\nout vec4 result;\nvoid main() { result = vec4(gl_FragCoord.xy / 64.0, 0.0, 1.0); }\n' \
  >corpus/shader_fuzzer/core.frag
printf '#version 120\nvoid main() {\n  gl_FragColor = missing;\n}\n' >corpus/shader_fuzzer/error.frag
