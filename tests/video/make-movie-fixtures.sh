#!/usr/bin/env bash
# Makes the movie tests' fixtures with ffmpeg into the folder given.
#
# Every frame is one flat colour that encodes its index n (0-511):
#   red 16 + 32 (n mod 8), green 16 + 32 (n / 8 mod 8), blue 16 + 32 (n / 64)
# with a white 16 x 16 square in the top-left corner (where a stride fault
# shows). Sound tracks are a 440 Hz tone.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# A counter of frames: size, rate, seconds.
counter() {
  local size=$1 rate=$2 seconds=$3
  echo "color=black:s=$size:r=$rate:d=$seconds,format=rgb24,geq=r='16+32*mod(N\,8)':g='16+32*mod(floor(N/8)\,8)':b='16+32*floor(N/64)',drawbox=x=0:y=0:w=16:h=16:color=white:t=fill"
}

# H.264 in MP4 with its index at the end (ffmpeg's default), 30 fps, 4 s, an
# odd size, key frames every 10 frames with B-frames between.
ff -f lavfi -i "$(counter 322x242 30 4)" -c:v libx264 -preset ultrafast -qp 10 -g 10 -bf 2 \
   -pix_fmt yuv420p counter.mp4
# The same picture size, another codec and container.
ff -f lavfi -i "$(counter 322x242 30 2)" -c:v mpeg4 -q:v 2 -g 12 counter-mpeg4.avi
# Other sizes and codecs.
ff -f lavfi -i "$(counter 160x120 25 1)" -c:v libvpx -b:v 1M -g 8 counter-vp8.webm
ff -f lavfi -i "$(counter 160x120 25 1)" -c:v libvpx-vp9 -b:v 1M -g 8 counter-vp9.webm
ff -f lavfi -i "$(counter 160x120 25 1)" -c:v mjpeg -q:v 2 -pix_fmt yuvj420p counter-mjpeg.mov
# Variable frame rate: frames 0-9 every 0.1 s, then frames 10-34 every 0.04 s
# from 1 s on (picked from a 50 fps source before they are numbered).
ff -f lavfi -i "color=black:s=160x120:r=50:d=2,select='if(lt(n\,50)\,not(mod(n\,5))\,not(mod(n\,2)))',$(counter 160x120 50 2 | cut -d, -f2-)" \
   -fps_mode passthrough -c:v libx264 -preset ultrafast -qp 10 -g 5 counter-vfr.mkv
# Picture and a tone, for the sound tests.
ff -f lavfi -i "$(counter 160x120 25 3)" -f lavfi -i "sine=frequency=440:duration=3" \
   -c:v libx264 -preset ultrafast -qp 20 -g 25 -c:a aac -shortest counter-tone.mkv
# An MP4 whose index comes first, for streaming.
ff -i counter.mp4 -c copy -movflags +faststart counter-faststart.mp4

# Bad input.
ff -f lavfi -i "sine=frequency=440:duration=1" tone.wav
ff -f lavfi -i "$(counter 64x48 1 1)" -frames:v 1 still.png
: > empty.mp4
head -c 20000 /dev/urandom > random.bin
size=$(stat -c %s counter.mp4)
for fraction in 10 50 90; do
  head -c $((size * fraction / 100)) counter.mp4 > "truncated-$fraction.mp4"
  head -c $((size * fraction / 100)) counter-faststart.mp4 > "truncated-faststart-$fraction.mp4"
done
mkdir -p folder.mp4
# Paths that are no regular file: reading them would block or never end.
rm -f fifo.mp4 device.mp4
mkfifo fifo.mp4
ln -s /dev/zero device.mp4
