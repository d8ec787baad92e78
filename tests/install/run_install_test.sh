#!/usr/bin/env bash
# Installs the built library into a fresh prefix (not the one it was
# configured for), then checks what an outside application sees:
#  - tests/install/project builds with find_package(Kitewire), including
#    kitewire.h before and after <GL/glew.h>, and runs;
#  - the same program builds with pkg-config's flags alone, and runs without
#    LD_LIBRARY_PATH (the flags carry the library's run path);
#  - the cheatsheet made from the installed headers is docs/cheatsheet.md;
#  - every installed header compiles alone in a translation unit of its own;
#  - no private header is installed, and the library exports exactly what the
#    installed headers declare.
#
#   run_install_test.sh BUILD_DIR PROJECT_DIR     install BUILD_DIR, then check
#   run_install_test.sh --installed PREFIX PROJECT_DIR   check an install made
#                                                        otherwise (the package's)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxx_flags=${KW_INSTALL_CXX_FLAGS:-}

if [ "$1" = --installed ]; then
  prefix=$2
  source_dir=$3
else
  prefix="$work/prefix"
  source_dir=$2
  cmake --install "$1" --prefix "$prefix" >/dev/null
fi
include_dir="$prefix/include/kitewire"
library=$(find "$prefix/lib" -maxdepth 2 -name 'libkitewire.so' | head -n 1)
[ -n "$library" ] || { echo "no libkitewire.so under $prefix/lib"; exit 1; }
libdir=$(dirname "$library")

check_output() {
  local output=$1
  local expected=$'kw version: KW_0.05\ndata/a.png 1033\nglew both orders: 4 8'
  if [ "$output" != "$expected" ]; then
    echo "unexpected output: $output"
    exit 1
  fi
}

# find_package
prefix_path=$prefix
case "$prefix" in /usr | /usr/local) prefix_path="" ;; esac  # found without help
cmake -S "$source_dir" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix_path" \
      -DCMAKE_CXX_FLAGS="$cxx_flags" >/dev/null
cmake --build "$work/build" >/dev/null
check_output "$("$work/build/install_check")"
echo "find_package: built and ran"

# pkg-config, from the prefix the tree was installed to
export PKG_CONFIG_PATH="$libdir/pkgconfig"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs kitewire)"
pc_include=$(pkg-config --variable=includedir kitewire)
if [ "$(realpath "$pc_include")" != "$(realpath "$include_dir")" ]; then
  echo "pkg-config does not point at the install: $pc_include"
  exit 1
fi
# shellcheck disable=SC2086
c++ -std=c++17 $cxx_flags -o "$work/pc_check" "$source_dir"/*.cpp "${pc_flags[@]}"
check_output "$(env -u LD_LIBRARY_PATH "$work/pc_check")"
# Outside the linker's own folders the run path finds the installed library.
case "$prefix" in
  /usr | /usr/local) ;;
  *) found=$(ldd "$work/pc_check")
     grep -q "libkitewire\.so.* => $prefix/" <<<"$found" ||
       { echo "the pkg-config program does not find the installed library: $found"; exit 1; } ;;
esac
echo "pkg-config: built and ran without LD_LIBRARY_PATH, with ${pc_flags[*]}"

python3 "$here/../../scripts/cheatsheet.py" --check --headers "$include_dir"

# each installed header alone
count=0
while IFS= read -r header; do
  relative=${header#"$include_dir"/}
  printf '#include "%s"\n' "$relative" >"$work/alone.cpp"
  # shellcheck disable=SC2086
  if ! c++ -std=c++17 $cxx_flags -fsyntax-only -I"$include_dir" "$work/alone.cpp"; then
    echo "installed header does not compile alone: $relative"
    exit 1
  fi
  count=$((count + 1))
done < <(find "$include_dir" -name '*.h' | sort)
echo "$count installed headers compile alone"

# An application that overrides one form of an overloaded handler (only the
# older mouseReleased()) builds without a warning under either compiler.
cat >"$work/one_form.cpp" <<'CPP'
#include "kitewire.h"
class oneFormApp : public kwSimpleApp {
public:
  void mouseReleased() override {}
};
class otherFormApp : public kwSimpleApp {
public:
  void mouseReleased(int, int, int) override {}
};
int main() {
  oneFormApp one;
  otherFormApp other;
  return one.mouseX + other.mouseY;
}
CPP
for compiler in g++ clang++; do
  command -v "$compiler" >/dev/null || continue
  if ! "$compiler" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$include_dir" "$work/one_form.cpp"; then
    echo "$compiler warns about an application that overrides one form of mouseReleased"
    exit 1
  fi
done
echo "one form of an overloaded handler: no warning"

# nothing private installed, and no installed header includes a missing one
private=$(find "$include_dir" -name '*state.h' -o -path '*/platform/*' | sort)
if [ -n "$private" ]; then
  echo "private headers installed: $private"
  exit 1
fi

python3 "$here/check_exports.py" "$library" "$include_dir"
