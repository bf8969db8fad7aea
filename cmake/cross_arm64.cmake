# Included right after project() by the cross-arm64 preset (CMAKE_PROJECT_INCLUDE).
# Tests start the game and the publisher tool as programs of their own. Without
# binfmt_misc this machine cannot exec an arm64 program, so once every target
# exists the tests are pointed at small launchers that run them through qemu.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "cmake/cross_arm64.cmake belongs with cmake/toolchain-arm64.cmake")
endif()

function(tarvix_cross_launcher out target)
  set(launcher ${CMAKE_BINARY_DIR}/qemu-launchers/$<TARGET_FILE_NAME:${target}>)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
  file(GENERATE OUTPUT ${launcher}
    CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${out} ${launcher} PARENT_SCOPE)
endfunction()

function(tarvix_cross_finish)
  if(NOT TARGET tarvix_tests)
    return()
  endif()
  tarvix_cross_launcher(headless tarvix_headless)
  tarvix_cross_launcher(publish tarvix_publish)
  get_target_property(definitions tarvix_tests COMPILE_DEFINITIONS)
  list(TRANSFORM definitions REPLACE "^TARVIX_BINARY=.*" "TARVIX_BINARY=\"${headless}\"")
  list(TRANSFORM definitions REPLACE "^TARVIX_PUBLISH_BINARY=.*" "TARVIX_PUBLISH_BINARY=\"${publish}\"")
  set_property(TARGET tarvix_tests PROPERTY COMPILE_DEFINITIONS "${definitions}")
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarvix_cross_finish)
