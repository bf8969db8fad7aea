# Libraries the first frame does not need are not linked into the desktop
# program but loaded when first used: SDL_mixer when the sound device opens
# (after the first frame) and libcurl at the first HTTP request. Each pulls in
# dozens of libraries whose mapping would otherwise stand between launch and
# the first frame. The C++ side is src/platform/sdl/sdl_mixer_library.cpp and
# src/platform/net/curl_on_demand.cpp, whose CMakeLists.txt read what is found
# here; with the option off (or on Android, whose build links them) both
# libraries are linked as usual.
option(TARVIX_LOAD_ON_DEMAND "Load SDL_mixer and libcurl when first used instead of at launch" ON)

# The file name the loader is given: the library's SONAME, read from the
# development library that was found, or `fallback`.
function(tarvix_soname out library fallback)
  set(name "${fallback}")
  if(library AND CMAKE_OBJDUMP)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
      set(name "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
set(TARVIX_ON_DEMAND OFF)
set(TARVIX_ON_DEMAND_LIBRARIES)
if(TARVIX_LOAD_ON_DEMAND AND NOT ANDROID)
  set(TARVIX_ON_DEMAND ON)
  find_library(TARVIX_MIXER_DEV_LIBRARY NAMES SDL2_mixer HINTS ${SDL2_MIXER_LIBRARY_DIRS})
  tarvix_soname(TARVIX_MIXER_FILE "${TARVIX_MIXER_DEV_LIBRARY}" libSDL2_mixer-2.0.so.0)
  get_target_property(curlLibrary CURL::libcurl LOCATION)
  tarvix_soname(TARVIX_CURL_FILE "${curlLibrary}" libcurl.so.4)
  message(STATUS "Loaded when first used: ${TARVIX_MIXER_FILE}, ${TARVIX_CURL_FILE}")
  # The Debian package names them itself: dpkg-shlibdeps sees only linked libraries.
  set(TARVIX_ON_DEMAND_LIBRARIES ${TARVIX_MIXER_DEV_LIBRARY} ${curlLibrary})
endif()
