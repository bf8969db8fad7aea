# Libraries the first frame does not need are not linked into the desktop
# program but loaded when first used: SDL_mixer when the sound device opens
# (after the first frame) and libcurl at the first HTTP request. Each pulls in
# dozens of libraries whose mapping would otherwise stand between launch and
# the first frame. The C++ side is src/platform/sdl/sdl_mixer_library.cpp and
# src/platform/net/curl_on_demand.cpp; with the option off (or on Android,
# whose build links them) both libraries are linked as usual.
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
if(TARVIX_LOAD_ON_DEMAND AND NOT ANDROID)
  find_library(TARVIX_MIXER_DEV_LIBRARY NAMES SDL2_mixer HINTS ${SDL2_MIXER_LIBRARY_DIRS})
  tarvix_soname(mixerFile "${TARVIX_MIXER_DEV_LIBRARY}" libSDL2_mixer-2.0.so.0)
  get_target_property(curlLibrary CURL::libcurl LOCATION)
  tarvix_soname(curlFile "${curlLibrary}" libcurl.so.4)
  message(STATUS "Loaded when first used: ${mixerFile}, ${curlFile}")

  target_include_directories(tarvix_sdl SYSTEM PRIVATE ${SDL2_MIXER_INCLUDE_DIRS})
  target_compile_definitions(tarvix_sdl PRIVATE TARVIX_MIXER_LIBRARY_FILE="${mixerFile}")
  target_include_directories(tarvix_engine SYSTEM PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(tarvix_engine PRIVATE TARVIX_CURL_LIBRARY_FILE="${curlFile}")
  # Tests that check libcurl stays out until the first request look for this.
  target_compile_definitions(tarvix_engine INTERFACE TARVIX_CURL_ON_DEMAND=1)
  target_link_libraries(tarvix_engine PRIVATE ${CMAKE_DL_LIBS})
  # The Debian package names them itself: dpkg-shlibdeps sees only linked libraries.
  set(TARVIX_ON_DEMAND_LIBRARIES ${TARVIX_MIXER_DEV_LIBRARY} ${curlLibrary})
else()
  target_link_libraries(tarvix_sdl PRIVATE PkgConfig::SDL2_MIXER)
  target_link_libraries(tarvix_engine PRIVATE CURL::libcurl)
  set(TARVIX_ON_DEMAND_LIBRARIES)
endif()
