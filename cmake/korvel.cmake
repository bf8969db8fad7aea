# The KorvelStore edition's pieces: asset bundles and verified code modules in
# the engine, the game's code module, and the publisher tool.

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(Threads REQUIRED)

# ---- Module verification key -----------------------------------------------
# The public key (64 hex digits) that code modules must be signed for. Empty:
# a development key pair is made once in the build folder, and the publisher
# tool signs with it by default, so tests and local releases need no setup.
set(TARVIX_MODULE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key (hex) that code modules are verified against")
set(TARVIX_DEV_KEY_DIR "")
set(TARVIX_EFFECTIVE_PUBLIC_KEY "${TARVIX_MODULE_PUBLIC_KEY}")
if(TARVIX_EFFECTIVE_PUBLIC_KEY STREQUAL "" AND CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "Cross builds make no development key: set TARVIX_MODULE_PUBLIC_KEY (see README, Publishing a release)")
endif()
if(TARVIX_EFFECTIVE_PUBLIC_KEY STREQUAL "")
  set(TARVIX_DEV_KEY_DIR ${CMAKE_BINARY_DIR}/dev-keys)
  file(MAKE_DIRECTORY ${TARVIX_DEV_KEY_DIR})
  if(NOT EXISTS ${TARVIX_DEV_KEY_DIR}/module.pub)
    try_run(keygenRun keygenBuilt
      SOURCES ${CMAKE_SOURCE_DIR}/tools/publish/dev_keygen.cpp
      LINK_LIBRARIES PkgConfig::SODIUM
      COMPILE_OUTPUT_VARIABLE keygenOutput
      ARGS ${TARVIX_DEV_KEY_DIR})
    if(NOT keygenBuilt OR NOT keygenRun EQUAL 0)
      message(FATAL_ERROR "Could not make the development module key in ${TARVIX_DEV_KEY_DIR}: ${keygenOutput}")
    endif()
  endif()
  file(READ ${TARVIX_DEV_KEY_DIR}/module.pub TARVIX_EFFECTIVE_PUBLIC_KEY)
  string(STRIP "${TARVIX_EFFECTIVE_PUBLIC_KEY}" TARVIX_EFFECTIVE_PUBLIC_KEY)
  message(STATUS "Code modules are verified with the development key in ${TARVIX_DEV_KEY_DIR}")
endif()
if(NOT TARVIX_EFFECTIVE_PUBLIC_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "TARVIX_MODULE_PUBLIC_KEY must be 64 hex digits")
endif()
string(LENGTH "${TARVIX_EFFECTIVE_PUBLIC_KEY}" keyLength)
if(NOT keyLength EQUAL 64)
  message(FATAL_ERROR "TARVIX_MODULE_PUBLIC_KEY must be 64 hex digits")
endif()

# ---- Engine: bundles and modules ----------------------------------------------
file(GLOB KORVEL_ENGINE_SOURCES CONFIGURE_DEPENDS src/platform/bundle/*.cpp src/platform/module/*.cpp)
target_sources(tarvix_engine PRIVATE ${KORVEL_ENGINE_SOURCES})
target_link_libraries(tarvix_engine PRIVATE PkgConfig::LIBZIP PkgConfig::SODIUM Threads::Threads ${CMAKE_DL_LIBS})
set_source_files_properties(src/platform/module/module_file.cpp PROPERTIES
  COMPILE_DEFINITIONS "TARVIX_MODULE_PUBLIC_KEY=\"${TARVIX_EFFECTIVE_PUBLIC_KEY}\"")

# ---- The game's code module ---------------------------------------------------
# The module's entry is not part of the host program.
get_target_property(korvelAppSources tarvix_app SOURCES)
list(FILTER korvelAppSources EXCLUDE REGEX ".*/module_entry\\.cpp$")
set_property(TARGET tarvix_app PROPERTY SOURCES ${korvelAppSources})

add_library(tarvix_game_module MODULE src/app/module_entry.cpp)
# Only the entry point is exported: the module's copies of the game types, and
# the game library linked into it, stay private to it.
set_target_properties(tarvix_game_module PROPERTIES
  OUTPUT_NAME tarvix_game_module PREFIX "lib"
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(tarvix_game_module PRIVATE tarvix_game tarvix_warnings)
target_link_options(tarvix_game_module PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)

# ---- Publisher tool -------------------------------------------------------------
file(GLOB PUBLISH_SOURCES CONFIGURE_DEPENDS tools/publish/*.cpp)
list(FILTER PUBLISH_SOURCES EXCLUDE REGEX ".*/(main|dev_keygen)\\.cpp$")
add_library(tarvix_publish_core STATIC ${PUBLISH_SOURCES})
target_include_directories(tarvix_publish_core PUBLIC tools)
target_link_libraries(tarvix_publish_core PUBLIC tarvix_engine nlohmann_json::nlohmann_json
  PRIVATE tarvix_warnings PkgConfig::LIBZIP PkgConfig::SODIUM)
target_compile_definitions(tarvix_publish_core PRIVATE
  TARVIX_DEV_KEY_DIR="${TARVIX_DEV_KEY_DIR}"
  TARVIX_DEFAULT_CONTENT_DIR="${CMAKE_SOURCE_DIR}/assets"
  TARVIX_DEFAULT_MODULE="$<TARGET_FILE:tarvix_game_module>")
add_executable(tarvix_publish tools/publish/main.cpp)
set_target_properties(tarvix_publish PROPERTIES OUTPUT_NAME tarvix-publish)
target_link_libraries(tarvix_publish PRIVATE tarvix_publish_core tarvix_warnings CLI11::CLI11)
add_dependencies(tarvix_publish_core tarvix_game_module)

if(TARGET tarvix_tests)
  # A tiny module for the loader's own tests: built twice, with two markers, and
  # once claiming another engine ABI.
  get_target_property(korvelTestSources tarvix_tests SOURCES)
  list(FILTER korvelTestSources EXCLUDE REGEX ".*/platform/module/fixture/.*")
  set_property(TARGET tarvix_tests PROPERTY SOURCES ${korvelTestSources})
  foreach(variant IN ITEMS a b otherabi)
    add_library(tarvix_fixture_module_${variant} MODULE tests/platform/module/fixture/fixture_module.cpp)
    set_target_properties(tarvix_fixture_module_${variant} PROPERTIES CXX_VISIBILITY_PRESET hidden)
    target_link_libraries(tarvix_fixture_module_${variant} PRIVATE tarvix_engine tarvix_warnings)
    add_dependencies(tarvix_tests tarvix_fixture_module_${variant})
  endforeach()
  target_compile_definitions(tarvix_fixture_module_a PRIVATE FIXTURE_MARKER="a")
  target_compile_definitions(tarvix_fixture_module_b PRIVATE FIXTURE_MARKER="b")
  target_compile_definitions(tarvix_fixture_module_otherabi PRIVATE FIXTURE_MARKER="x" FIXTURE_ABI_SHIFT=1)
  target_link_libraries(tarvix_tests PRIVATE tarvix_publish_core PkgConfig::LIBZIP PkgConfig::SODIUM)
  add_dependencies(tarvix_tests tarvix_publish tarvix_game_module)
  target_compile_definitions(tarvix_tests PRIVATE
    TARVIX_DEV_KEY_DIR="${TARVIX_DEV_KEY_DIR}"
    TARVIX_PUBLISH_BINARY="$<TARGET_FILE:tarvix_publish>"
    TARVIX_GAME_MODULE="$<TARGET_FILE:tarvix_game_module>"
    TARVIX_FIXTURE_MODULE_A="$<TARGET_FILE:tarvix_fixture_module_a>"
    TARVIX_FIXTURE_MODULE_B="$<TARGET_FILE:tarvix_fixture_module_b>"
    TARVIX_FIXTURE_MODULE_OTHER_ABI="$<TARGET_FILE:tarvix_fixture_module_otherabi>")
endif()
if(TARGET tarvix_bench)
  target_link_libraries(tarvix_bench PRIVATE tarvix_publish_core PkgConfig::LIBZIP)
  add_dependencies(tarvix_bench tarvix_game_module)
  target_compile_definitions(tarvix_bench PRIVATE
    TARVIX_DEV_KEY_DIR="${TARVIX_DEV_KEY_DIR}"
    TARVIX_GAME_MODULE="$<TARGET_FILE:tarvix_game_module>")
endif()

# ---- Installation -----------------------------------------------------------------
# The game's code module (what a publisher signs) and the publisher tool are
# the publisher component, a package of their own (cmake/install.cmake).
# Installed, the tool finds its default content and module beside itself (see
# tools/publish/publish.cpp), not in this build tree.
include(GNUInstallDirs)
install(TARGETS tarvix_game_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarvix COMPONENT publisher)
install(TARGETS tarvix_publish RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT publisher)
file(RELATIVE_PATH _korvel_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH _korvel_bin_to_data /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR})
set_target_properties(tarvix_publish PROPERTIES INSTALL_RPATH "$ORIGIN/${_korvel_bin_to_lib}")
set_target_properties(tarvix_game_module PROPERTIES INSTALL_RPATH "$ORIGIN/..")
target_compile_definitions(tarvix_publish_core PRIVATE
  TARVIX_INSTALLED_CONTENT_DIR="${_korvel_bin_to_data}/tarvix"
  TARVIX_INSTALLED_MODULE="${_korvel_bin_to_lib}/tarvix/$<TARGET_FILE_NAME:tarvix_game_module>")
if(TARGET tarvix_sdl_tests)
  # The SDL tests pack small bundles of their own.
  target_link_libraries(tarvix_sdl_tests PRIVATE tarvix_publish_core)
endif()
