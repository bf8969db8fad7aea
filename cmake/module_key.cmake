# The public key (64 hex digits) that code modules must be signed for. Empty:
# a development key pair is made once in the build folder, and the publisher
# tool signs with it by default, so tests and local releases need no setup.
# Sets TARVIX_EFFECTIVE_PUBLIC_KEY and TARVIX_DEV_KEY_DIR (empty with a given key).
set(TARVIX_MODULE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key (hex) that code modules are verified against")
set(TARVIX_DEV_KEY_DIR "")
set(TARVIX_EFFECTIVE_PUBLIC_KEY "${TARVIX_MODULE_PUBLIC_KEY}")
# A cross build with an emulator runs the key maker through it.
if(TARVIX_EFFECTIVE_PUBLIC_KEY STREQUAL "" AND CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "Cross builds without an emulator make no development key: set TARVIX_MODULE_PUBLIC_KEY (see README, Publishing a release)")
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
