#!/usr/bin/env bash
# Installs the Debian packages Kitewire builds, tests and runs with.
# Idempotent: when everything is present it only runs dpkg-query and returns.
set -euo pipefail

packages=(
  build-essential cmake pkg-config dpkg-dev file
  freeglut3-dev libglu1-mesa-dev libgl-dev libglew-dev libxtst-dev libx11-dev
  libfreeimage-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libglm-dev
  librtaudio-dev libasound2-dev jackd2 libjack-jackd2-dev
  libsndfile1-dev libvorbis-dev libsamplerate0-dev libfftw3-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libavfilter-dev ffmpeg python3
  libv4l-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsfml-dev
  xvfb xauth xdotool x11-utils imagemagick netpbm socat procps
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks about real-time priority on install; answer it up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections 2>/dev/null || true
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
