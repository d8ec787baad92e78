#!/usr/bin/env bash
# Installs the built library into a fresh prefix (not the one it was
# configured with), then builds tests/install/project against it twice, as an
# outside application would: with find_package(Kitewire), and with the flags
# pkg-config gives. Both programs must run and print the expected line.
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
expected=$'kw version: KW_0.05\ndata/a.png 1024'

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

cmake -S "$source_dir" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_FLAGS="${KW_INSTALL_CXX_FLAGS:-}" >/dev/null
cmake --build "$work/build" >/dev/null
output=$("$work/build/install_check")
if [ "$output" != "$expected" ]; then
  echo "find_package build: unexpected output: $output"
  exit 1
fi

pc_file=$(find "$prefix" -name kitewire.pc)
[ -n "$pc_file" ] || { echo "no kitewire.pc under $prefix"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc_file")
pc_prefix=$(pkg-config --variable=prefix kitewire)
if [ "$pc_prefix" != "$prefix" ]; then
  echo "kitewire.pc names the prefix $pc_prefix, not $prefix"
  exit 1
fi
# shellcheck disable=SC2046 # the flags are meant to split into words
c++ -std=c++17 ${KW_INSTALL_CXX_FLAGS:-} "$source_dir/main.cpp" -o "$work/pc_check" \
    $(pkg-config --cflags --libs kitewire)
output=$(LD_LIBRARY_PATH=$(pkg-config --variable=libdir kitewire) "$work/pc_check")
if [ "$output" != "$expected" ]; then
  echo "pkg-config build: unexpected output: $output"
  exit 1
fi
echo "installed package found; pkg-config: $(pkg-config --cflags --libs kitewire)"
