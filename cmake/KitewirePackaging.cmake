# The Debian package: `cpack -G DEB` in a build folder makes
# kitewire_VERSION_amd64.deb, which installs what `cmake --install` does
# (headers, library, CMake package, pkg-config file, kitewire-run,
# kitewire-imagediff, kitewire-new and its templates) under /usr.
#
# Its dependencies: the run-time libraries, found by dpkg-shlibdeps (Debian's
# dpkg-dev) from what the library and tools link; and the development
# packages that the installed CMake package and pkg-config file ask for
# (kitewire.pc's Requires and Requires.private, which pkg-config --cflags
# reads too). kitewire-run needs Xvfb, and kitewire-new's projects CMake.
set(CPACK_PACKAGE_NAME kitewire)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Kitewire developers <kitewire@localhost>")
# The package's install runs with CMAKE_INSTALL_PREFIX /usr, the files going
# to a staging folder through DESTDIR: the install steps see the prefix the
# package installs to (the pkg-config file then carries no run path),
# whatever prefix the build was configured for.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
  libgl-dev libglu1-mesa-dev libglew-dev libglm-dev freeglut3-dev libx11-dev
  libfreetype-dev libfontconfig-dev libfreeimage-dev
  librtaudio-dev "libjack-jackd2-dev | libjack-dev" libasound2-dev
  libsndfile1-dev libvorbis-dev libsamplerate0-dev libfftw3-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libv4l-dev libjpeg-dev)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cmake, pkg-config, xvfb")
include(CPack)
