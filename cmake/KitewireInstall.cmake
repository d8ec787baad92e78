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

# The pkg-config file finds the prefix from its own place, so it stays right
# wherever the tree is installed (cmake --install --prefix DIR included).
set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH KITEWIRE_PC_TO_PREFIX "/prefix/${pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" KITEWIRE_PC_TO_PREFIX "${KITEWIRE_PC_TO_PREFIX}")
configure_file(cmake/kitewire.pc.in "${PROJECT_BINARY_DIR}/kitewire.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/kitewire.pc" DESTINATION "${pc_dir}")
