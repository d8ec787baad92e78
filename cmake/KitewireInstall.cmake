# Installs the library, its headers (keeping the source folders), an exported
# CMake package with a version file, and a pkg-config file.
include(CMakePackageConfigHelpers)

foreach(header IN LISTS KITEWIRE_PUBLIC_HEADERS)
  get_filename_component(dir "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${header}"
          DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kitewire/${dir}")
endforeach()

install(TARGETS kitewire EXPORT KitewireTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Kitewire")
install(EXPORT KitewireTargets NAMESPACE Kitewire:: DESTINATION "${config_dir}")
configure_package_config_file(cmake/KitewireConfig.cmake.in
  "${PROJECT_BINARY_DIR}/KitewireConfig.cmake" INSTALL_DESTINATION "${config_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KitewireConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/KitewireConfig.cmake"
              "${PROJECT_BINARY_DIR}/KitewireConfigVersion.cmake"
        DESTINATION "${config_dir}")
install(FILES ${KITEWIRE_EXTRA_CMAKE_MODULES} DESTINATION "${config_dir}")
install(FILES cmake/KitewireApp.cmake cmake/KitewireTesting.cmake cmake/KitewireAppTest.cmake
        DESTINATION "${config_dir}")

# The pkg-config file finds the prefix from its own place, so it stays right
# wherever the tree is installed (cmake --install --prefix DIR included). For a
# prefix the dynamic linker does not search by itself (anything but /usr and
# /usr/local) it also gives the library's run path, so that a program built
# with its flags runs without LD_LIBRARY_PATH. The prefix is the one the
# install runs with, which `cmake --install --prefix` may change after
# configuring: both forms are made here and the install picks one.
set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH KITEWIRE_PC_TO_PREFIX "/prefix/${pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" KITEWIRE_PC_TO_PREFIX "${KITEWIRE_PC_TO_PREFIX}")
set(KITEWIRE_PC_RPATH "")
configure_file(cmake/kitewire.pc.in "${PROJECT_BINARY_DIR}/pkgconfig/system/kitewire.pc" @ONLY)
set(KITEWIRE_PC_RPATH " -Wl,-rpath,\${libdir}")
configure_file(cmake/kitewire.pc.in "${PROJECT_BINARY_DIR}/pkgconfig/other/kitewire.pc" @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/*$\")
    set(kitewire_pc \"${PROJECT_BINARY_DIR}/pkgconfig/system/kitewire.pc\")
  else()
    set(kitewire_pc \"${PROJECT_BINARY_DIR}/pkgconfig/other/kitewire.pc\")
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${pc_dir}\" TYPE FILE FILES \"\${kitewire_pc}\")
")
