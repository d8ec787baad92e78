#!/usr/bin/env bash
# Makes the hostile sound files the sound tests load, with ffmpeg and
# python3. Run it from anywhere; it rewrites the files beside itself:
#   flac-huge-length.flac  half a second of a stereo 440-Hz sine at 44.1 kHz
#                          (14 KB) whose STREAMINFO declares 2^32 - 1 frames
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ffmpeg -v error -f lavfi -i sine=f=440:d=0.5 -ac 2 -ar 44100 -fflags +bitexact \
  -flags:a +bitexact "$tmp/base.flac"
# The total frame count is the 36 bits from the low half of byte 0x15 to
# byte 0x19: all ones past byte 0x15, whose low half stays 0.
python3 - "$tmp/base.flac" flac-huge-length.flac <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
assert data[:4] == b"fLaC"
data[0x15] &= 0xF0
data[0x16:0x1A] = b"\xff\xff\xff\xff"
open(sys.argv[2], "wb").write(data)
PY
