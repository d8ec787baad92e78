#!/usr/bin/env bash
# Makes data/movie.mp4 from ffmpeg's own test sources: a moving test card with
# a frame counter, and a tone that steps up every second. 320 x 240, 30 fps,
# 8 s, H.264 and AAC, its index first.
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "testsrc2=size=320x240:rate=30:duration=8" \
  -f lavfi -i "aevalsrc='0.3*sin(2*PI*(330+55*floor(t))*t)':s=44100:d=8" \
  -c:v libx264 -preset slow -crf 30 -g 30 -pix_fmt yuv420p \
  -c:a aac -b:a 48k -movflags +faststart -shortest data/movie.mp4
