# kitewire_add_app_test: a CTest test that runs an application headless.
#
#   kitewire_add_app_test(NAME name TARGET target FRAMES n
#                         [FIXED_STEP r] [EVENTS file] [SEED s]
#                         [REFERENCE image.png] [TOLERANCE t] [RECORD file]
#                         [ARGS arg...] [ENV NAME=value...])
#
# The test runs the target through kitewire-run on a private X server for n
# frames, saves the last frame as <name>.png in the current binary folder, and
# fails when the application exits with a status other than 0. With a
# reference image it compares the screenshot with it channel by channel (a
# pixel differs when any channel differs by more than t, default 0); on a
# mismatch it writes <name>-difference.png beside the screenshot and prints
# how many pixels differ and where the first one is. Running the tests with
# KITEWIRE_UPDATE_REFERENCES=1 writes the references instead. The application
# runs in its target's folder, so its data/ folder is found as usual, with
# the ENV variables set (KITEWIRE_FAKE_CAMERA=1 for a test without a camera).
# With RECORD (a name such as clip.mkv, written in the current binary folder)
# the run is recorded too, and the test fails unless ffprobe finds n frames in it.
set(_KITEWIRE_APP_TEST_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KitewireAppTest.cmake")

function(kitewire_add_app_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TARGET;FRAMES;FIXED_STEP;EVENTS;SEED;REFERENCE;TOLERANCE;RECORD" "ARGS;ENV")
  if(NOT arg_NAME OR NOT arg_TARGET OR NOT arg_FRAMES)
    message(FATAL_ERROR "kitewire_add_app_test: NAME, TARGET and FRAMES are required")
  endif()
  if(NOT DEFINED arg_TOLERANCE)
    set(arg_TOLERANCE 0)
  endif()
  foreach(path EVENTS REFERENCE)
    if(arg_${path})
      get_filename_component(arg_${path} "${arg_${path}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  set(screenshot "${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.png")
  if(arg_RECORD)
    get_filename_component(arg_RECORD "${arg_RECORD}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  string(REPLACE ";" "\\;" app_args "${arg_ARGS}")
  add_test(NAME ${arg_NAME}
    COMMAND ${CMAKE_COMMAND}
      "-DRUN=$<TARGET_FILE:Kitewire::run>"
      "-DDIFF=$<TARGET_FILE:Kitewire::imagediff>"
      "-DAPP=$<TARGET_FILE:${arg_TARGET}>"
      "-DSCREENSHOT=${screenshot}"
      "-DFRAMES=${arg_FRAMES}"
      "-DFIXED_STEP=${arg_FIXED_STEP}"
      "-DEVENTS=${arg_EVENTS}"
      "-DSEED=${arg_SEED}"
      "-DREFERENCE=${arg_REFERENCE}"
      "-DTOLERANCE=${arg_TOLERANCE}"
      "-DRECORD=${arg_RECORD}"
      "-DARGS=${app_args}"
      -P "${_KITEWIRE_APP_TEST_SCRIPT}"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:${arg_TARGET}>")
  if(arg_ENV)
    set_property(TEST ${arg_NAME} APPEND PROPERTY ENVIRONMENT ${arg_ENV})
  endif()
endfunction()
