#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then configures, builds and
# runs tests/install/project against it with find_package(Kitewire).
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_FLAGS="${KW_INSTALL_CXX_FLAGS:-}" >/dev/null
cmake --build "$work/build" >/dev/null
output=$("$work/build/install_check")
expected=$'kw version: KW_0.05\ndata/a.png 1024'
if [ "$output" != "$expected" ]; then
  echo "unexpected output: $output"
  exit 1
fi
pkg_cflags=$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib/x86_64-linux-gnu/pkgconfig" \
             pkg-config --cflags --libs kitewire)
echo "installed package found; pkg-config: $pkg_cflags"
