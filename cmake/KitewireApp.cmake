# kitewire_add_app: an application's executable, linked with Kitewire, with
# its data folder beside it.
#
#   kitewire_add_app(TARGET name SOURCES file... [DATA folder...] [NO_INSTALL])
#
# Makes the executable, links Kitewire::kitewire, and copies each DATA folder's
# contents (relative to the current source folder) into data/ beside the
# program at build time, so the program finds its files when run from its own
# folder. The copy is made again when a file in a folder changes; a file added
# is seen at the next build too (the folders are globbed with
# CONFIGURE_DEPENDS). Several folders are merged into one data/, in their
# order (a later file of the same name wins). Files removed from a folder
# stay in the copy: the program may have written there itself. Unless
# NO_INSTALL is given, `cmake --install` puts the program in the bin folder
# with its data/ beside it, and the installed program keeps the run path to
# the Kitewire it was built against.
function(kitewire_add_app)
  cmake_parse_arguments(PARSE_ARGV 0 arg "NO_INSTALL" "TARGET" "SOURCES;DATA")
  if(NOT arg_TARGET OR NOT arg_SOURCES)
    message(FATAL_ERROR "kitewire_add_app: TARGET and SOURCES are required")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kitewire_add_app: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${arg_TARGET} ${arg_SOURCES})
  target_link_libraries(${arg_TARGET} PRIVATE Kitewire::kitewire)
  set_target_properties(${arg_TARGET} PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)

  if(arg_DATA)
    set(folders "")
    set(files "")
    foreach(folder IN LISTS arg_DATA)
      get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      if(NOT IS_DIRECTORY "${folder}")
        message(FATAL_ERROR "kitewire_add_app: ${arg_TARGET}'s data folder ${folder} does not exist")
      endif()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
      list(APPEND folders "${folder}")
      list(APPEND files ${found})
    endforeach()
    set(copy_commands "")
    foreach(folder IN LISTS folders)
      list(APPEND copy_commands
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${folder}" "$<TARGET_FILE_DIR:${arg_TARGET}>/data")
    endforeach()
    # The stamp depends on every file, so a changed one copies the folders again.
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_data.stamp")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${arg_TARGET}>/data"
      ${copy_commands}
      COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
      DEPENDS ${files}
      COMMENT "Copying ${arg_TARGET}'s data beside it"
      VERBATIM)
    add_custom_target(${arg_TARGET}_data DEPENDS "${stamp}")
    add_dependencies(${arg_TARGET} ${arg_TARGET}_data)
  endif()

  if(NOT arg_NO_INSTALL)
    include(GNUInstallDirs)
    install(TARGETS ${arg_TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    foreach(folder IN LISTS folders)
      install(DIRECTORY "${folder}/" DESTINATION "${CMAKE_INSTALL_BINDIR}/data")
    endforeach()
  endif()
endfunction()
