# Installation, the desktop files and the Debian packages.
#
#   cmake --install build/release --prefix ~/.local --component game   # or /usr/local, or a scratch folder
#   (cd build/release && cpack -G DEB)     # tarvix_VERSION_amd64.deb and tarvix-publish_VERSION_amd64.deb
#
# Two install components: `game`, what a player installs (the program, its
# engine library, its content and desktop files), and `publisher`, the release
# tool and the game's code module it signs (cmake/korvel.cmake). Each becomes a
# package of its own.
#
# The installed tree is relocatable: bin/tarvix finds its engine library
# through $ORIGIN and its content in ../share/tarvix, so a prefix can be moved
# or unpacked anywhere.
include(GNUInstallDirs)
# A rule that names no component is the player's.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

set(TARVIX_APP_ID "org.tarvix.Tarvix" CACHE STRING "Reverse-DNS id of the desktop entry, metainfo and icon")
set(TARVIX_RELEASE_DATE "2026-12-23" CACHE STRING "Date of this version's release, for the metainfo")
set(TARVIX_PACKAGE_CONTACT "Tarvix developers <tarvix@example.org>" CACHE STRING "Maintainer of the Debian package")
set(TARVIX_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# One version for the program and the package: the project's.
target_compile_definitions(tarvix_app PUBLIC TARVIX_VERSION="${PROJECT_VERSION}")

# The engine is a shared library that code modules link too: give it a soname.
set_target_properties(tarvix_engine PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# The program run from this build reads the source tree's content; an
# installed copy reads its own (see src/app/content_path.h).
get_target_property(_tarvix_exe_dir tarvix RUNTIME_OUTPUT_DIRECTORY)
if(NOT _tarvix_exe_dir)
  set(_tarvix_exe_dir ${CMAKE_BINARY_DIR})
endif()
set_property(SOURCE src/app/content_path.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  TARVIX_BUILD_PROGRAM_FOLDER="${_tarvix_exe_dir}" TARVIX_BUILD_CONTENT="${CMAKE_SOURCE_DIR}/assets")

# Installed programs find the engine library beside them, wherever the prefix lies.
file(RELATIVE_PATH _tarvix_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(TARVIX_INSTALL_RPATH "$ORIGIN/${_tarvix_bin_to_lib}")
set_target_properties(tarvix PROPERTIES INSTALL_RPATH "${TARVIX_INSTALL_RPATH}")

install(TARGETS tarvix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
# Only the runtime library: modules are built against a build tree, so no
# development link or headers are installed.
install(TARGETS tarvix_engine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP COMPONENT game)

# The content: descriptions, templates, values and the generated art and
# sound. The recipes are build inputs and stay behind.
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvix COMPONENT game
  PATTERN recipes EXCLUDE
  PATTERN "*.swp" EXCLUDE)

# ---- desktop entry, metainfo, icons, man page --------------------------------
set(_tarvix_pkg ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/tarvix.desktop.in ${_tarvix_pkg}/${TARVIX_APP_ID}.desktop @ONLY)
configure_file(packaging/tarvix.metainfo.xml.in ${_tarvix_pkg}/${TARVIX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_tarvix_pkg}/${TARVIX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${_tarvix_pkg}/${TARVIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

# The icons are drawn by the asset generator from the game's own block art.
list(JOIN TARVIX_ICON_SIZES "," _tarvix_icon_sizes)
list(GET TARVIX_ICON_SIZES 0 _tarvix_first_icon)
set(_tarvix_icon_stamp ${_tarvix_pkg}/icons/${_tarvix_first_icon}x${_tarvix_first_icon}/apps/${TARVIX_APP_ID}.png)
set(_tarvix_icon_outputs)
foreach(px IN LISTS TARVIX_ICON_SIZES)
  list(APPEND _tarvix_icon_outputs ${_tarvix_pkg}/icons/${px}x${px}/apps/${TARVIX_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${_tarvix_icon_outputs}
  COMMAND tarvix_assetgen icons ${CMAKE_SOURCE_DIR}/packaging/icon/tarvix.json --name ${TARVIX_APP_ID}
          --out ${_tarvix_pkg}/icons --sizes ${_tarvix_icon_sizes} --recipes ${CMAKE_SOURCE_DIR}/assets/recipes
          --depfile ${_tarvix_pkg}/icons.d
  DEPENDS tarvix_assetgen ${CMAKE_SOURCE_DIR}/packaging/icon/tarvix.json
  DEPFILE ${_tarvix_pkg}/icons.d
  COMMENT "Drawing the desktop icons"
  VERBATIM)

# The man page's option list is taken from the program's own --help, so the
# two cannot drift apart; the rest of the page is written.
add_custom_command(OUTPUT ${_tarvix_pkg}/tarvix.6 ${_tarvix_pkg}/tarvix.6.gz
  COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/man_page.sh $<TARGET_FILE:tarvix> ${CMAKE_SOURCE_DIR}/packaging/tarvix.6.in
          ${_tarvix_pkg}/tarvix.6 ${PROJECT_VERSION} ${TARVIX_RELEASE_DATE}
  COMMAND gzip -9nf -k ${_tarvix_pkg}/tarvix.6
  DEPENDS tarvix ${CMAKE_SOURCE_DIR}/cmake/man_page.sh ${CMAKE_SOURCE_DIR}/packaging/tarvix.6.in
  COMMENT "Writing the man page from tarvix --help"
  VERBATIM)
add_custom_target(tarvix_desktop_files ALL DEPENDS ${_tarvix_icon_outputs} ${_tarvix_pkg}/tarvix.6.gz)

install(DIRECTORY ${_tarvix_pkg}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT game)
# Compressed, as man pages are on Debian.
install(FILES ${_tarvix_pkg}/tarvix.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

# tarvix-publish and the game's code module are installed, as the publisher
# component, by cmake/korvel.cmake, which builds them.

# Needs the font folder, which the generated-assets section finds after us.
cmake_language(DEFER CALL include cmake/android.cmake)

include(cmake/package.cmake)
include(cmake/packaging_tests.cmake)
