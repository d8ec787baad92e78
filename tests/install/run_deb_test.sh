#!/usr/bin/env bash
# The Debian package, made and used as a user would: `cpack -G DEB` makes
# kitewire_VERSION_amd64.deb from the build, with dependencies found from the
# libraries it links; `apt-get install ./kitewire_*.deb` installs it under
# /usr; the outside application of tests/install builds and runs against
# /usr (run_install_test.sh --installed /usr); `apt-get remove -y kitewire`
# takes it away again, whatever happened before.
#
#   run_deb_test.sh BUILD_DIR PROJECT_DIR VERSION
#
# It changes /usr: CTest runs it alone (RUN_SERIAL), and a lock keeps two
# runs on one machine apart. It needs root and apt-get; without them it is
# skipped (status 77).
set -euo pipefail
build_dir=$1
project_dir=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "skipped: needs root, apt-get and dpkg-shlibdeps (dpkg-dev)"
  exit 77
fi
exec 9>/tmp/kitewire-deb-test.lock
flock 9

work=$(mktemp -d)
installed=0
cleanup() {
  local status=$?
  if [ $installed -eq 1 ]; then
    apt-get remove -y -q kitewire >/dev/null 2>&1 || { echo "FAIL: apt-get remove kitewire"; status=1; }
  fi
  # The package's record too, which its ldconfig script keeps after a remove.
  if dpkg-query -W kitewire >/dev/null 2>&1; then
    dpkg --purge kitewire >/dev/null 2>&1 || { echo "FAIL: dpkg --purge kitewire"; status=1; }
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"; }

# A run killed before its clean-up leaves the package behind.
if dpkg-query -W -f='${db:Status-Status}' kitewire 2>/dev/null | grep -q installed; then
  echo "removing a kitewire package left installed"
  installed=1
  apt remove kitewire >/dev/null
  installed=0
fi
dpkg --purge kitewire >/dev/null 2>&1 || true

(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >cpack.log 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb="$work/kitewire_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"
depends=$(dpkg-deb -f "$deb" Depends)
# dpkg-shlibdeps's part: the run-time libraries the library links.
for library in libc6 libglew libfreeimage librtaudio libavformat libsndfile1; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
contents=$(dpkg-deb -c "$deb")
for path in ./usr/include/kitewire/kitewire.h ./usr/lib/cmake/Kitewire/KitewireConfig.cmake \
            ./usr/lib/pkgconfig/kitewire.pc ./usr/bin/kitewire-run ./usr/bin/kitewire-new \
            ./usr/bin/kitewire-imagediff ./usr/share/kitewire/templates/project/CMakeLists.txt.in; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
grep -q ' ./usr/lib/libkitewire\.so\.' <<<"$contents" || fail "the package lacks the library"
echo "package: $(basename "$deb"), Depends: $depends"

installed=1
apt install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
[ "$(dpkg-query -W -f='${Version}' kitewire)" = "$version" ] || fail "kitewire $version is not installed"
# A system prefix: no run path in the pkg-config file.
! grep -q rpath /usr/lib/pkgconfig/kitewire.pc || fail "the package's kitewire.pc carries a run path"
echo "installed with apt-get"

bash "$here/run_install_test.sh" --installed /usr "$project_dir"

apt remove kitewire >/dev/null
installed=0
[ ! -e /usr/include/kitewire ] && [ ! -e /usr/lib/pkgconfig/kitewire.pc ] && [ ! -e /usr/bin/kitewire-new ] ||
  fail "files left in /usr after apt-get remove"
echo "removed with apt-get: nothing left in /usr"
