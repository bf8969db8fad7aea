# Installation: folders, components and the installed programs' library path.
# Each target's install rule stands next to the target; the desktop files are in
# packaging/CMakeLists.txt, the packages in cmake/package.cmake.
#
#   cmake --install build/release --prefix ~/.local --component game   # or /usr/local, or a scratch folder
#   (cd build/release && cpack -G DEB)     # tarvix_VERSION_amd64.deb and tarvix-publish_VERSION_amd64.deb
#
# Two install components: `game`, what a player installs (the program, its
# engine library, its content and desktop files), and `publisher`, the release
# tool and the game's code module it signs. Each becomes a package of its own.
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

# Installed programs find the engine library beside them, wherever the prefix lies.
file(RELATIVE_PATH TARVIX_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH TARVIX_BIN_TO_DATA /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR})
set(TARVIX_INSTALL_RPATH "$ORIGIN/${TARVIX_BIN_TO_LIB}")
