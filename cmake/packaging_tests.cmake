# Tests of the installed game: a relocated install tree, the desktop files, the
# Debian package. Labelled "packaging" (ctest -L packaging runs them alone,
# -LE packaging skips them, as a sanitizer build that makes only the test
# binary should). They share the build tree's install step, so one runs at a time.
option(TARVIX_PACKAGING_TESTS "Test the install tree and the Debian package" ON)
if(TARVIX_BUILD_TESTS AND TARVIX_PACKAGING_TESTS)
  set(_tarvix_t ${CMAKE_SOURCE_DIR}/tests/packaging)
  add_test(NAME packaging.installed_tree
    COMMAND bash ${_tarvix_t}/installed_tree_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${TARVIX_APP_ID})
  add_test(NAME packaging.desktop_files
    COMMAND bash ${_tarvix_t}/desktop_files_test.sh ${CMAKE_BINARY_DIR}/packaging ${TARVIX_APP_ID} ${PROJECT_VERSION})
  add_test(NAME packaging.deb
    COMMAND bash ${_tarvix_t}/deb_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(packaging.installed_tree packaging.desktop_files packaging.deb PROPERTIES
    LABELS packaging RESOURCE_LOCK tarvix_install TIMEOUT 300)
  add_test(NAME packaging.android_project
    COMMAND bash ${_tarvix_t}/android_project_test.sh ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(packaging.android_project PROPERTIES LABELS packaging)
endif()
