# The Debian packages, made by CPack from the install rules, one per install
# component: `tarvix`, the game a player installs, and `tarvix-publish`, the
# publisher's release tool with the game's code module, which needs the game's
# content and so depends on the game's package of the same version:
#   (cd build/release && cpack -G DEB)
set(CPACK_PACKAGE_NAME tarvix)
set(CPACK_PACKAGE_VENDOR "Tarvix developers")
set(CPACK_PACKAGE_CONTACT "${TARVIX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description starts with its own summary line; no summary is
# set for the whole project, as CPack would put it above both.
set(CPACK_COMPONENT_GAME_DESCRIPTION "block puzzle for portrait screens
Drag blocks from a hand of three onto a ten by ten board; every full row
and column clears, and a drop that clears n lines at once scores n * n points.
The game ends when no block of the hand fits anywhere.")
set(CPACK_COMPONENT_PUBLISHER_DESCRIPTION "release tool for the Tarvix block puzzle
tarvix-publish makes what a KorvelStore release serves: it packs the game's
content into an asset bundle, signs the game's code module and writes the main
document and the game values document. Players do not need it.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game publisher)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME tarvix)
set(CPACK_DEBIAN_PUBLISHER_PACKAGE_NAME tarvix-publish)
set(CPACK_DEBIAN_PUBLISHER_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PUBLISHER_PACKAGE_DEPENDS "tarvix (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from dpkg-shlibdeps; the font the game
# draws its text with is read by path, which no tool can see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
# Libraries loaded when first used (cmake/on_demand_libraries.cmake) are not
# linked, so dpkg-shlibdeps cannot see them: their packages are named here.
foreach(library IN LISTS TARVIX_ON_DEMAND_LIBRARIES)
  file(REAL_PATH "${library}" runtimeFile)
  execute_process(COMMAND dpkg-query -S "${runtimeFile}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND owner MATCHES "^([^:, ]+)")
    string(APPEND CPACK_DEBIAN_GAME_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
  else()
    message(WARNING "No Debian package owns ${runtimeFile}: the package will not depend on it")
  endif()
endforeach()
# libtarvix is the game's own library: its shlibs entry lets modules' packages
# depend on it. The publisher's package links it too; dpkg-shlibdeps finds it
# in this build, and the dependency on the game's package is named above.
set(CPACK_DEBIAN_GAME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
