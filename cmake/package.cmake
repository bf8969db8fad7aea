# The Debian package, made by CPack from the install rules:
#   (cd build/release && cpack -G DEB)
set(CPACK_PACKAGE_NAME tarvix)
set(CPACK_PACKAGE_VENDOR "Tarvix developers")
set(CPACK_PACKAGE_CONTACT "${TARVIX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "block puzzle for portrait screens")
set(CPACK_PACKAGE_DESCRIPTION "Drag blocks from a hand of three onto a ten by ten board; every full row
and column clears, and a drop that clears n lines at once scores n * n points.
The game ends when no block of the hand fits anywhere.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from dpkg-shlibdeps; the font the game
# draws its text with is read by path, which no tool can see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Libraries loaded when first used (cmake/on_demand_libraries.cmake) are not
# linked, so dpkg-shlibdeps cannot see them: their packages are named here.
foreach(library IN LISTS TARVIX_ON_DEMAND_LIBRARIES)
  file(REAL_PATH "${library}" runtimeFile)
  execute_process(COMMAND dpkg-query -S "${runtimeFile}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND owner MATCHES "^([^:, ]+)")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
  else()
    message(WARNING "No Debian package owns ${runtimeFile}: the package will not depend on it")
  endif()
endforeach()
# libtarvix is the game's own library: its shlibs entry lets modules' packages
# depend on it, and dpkg-shlibdeps finds it inside this package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
