#!/usr/bin/env bash
# The Android project cannot be built here, so what ties it to the rest of the
# tree is checked instead: it reads the one project version the way the
# desktop build states it, and the activity loads the libraries the native
# build makes.
#   android_project_test.sh SOURCE_DIR VERSION
set -euo pipefail
src=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# The Gradle file and the native CMake file both parse this line.
line=$(grep -E '^project\(tarvix VERSION [0-9]+\.[0-9]+\.[0-9]+' "$src/CMakeLists.txt") ||
  fail "CMakeLists.txt has no 'project(tarvix VERSION X.Y.Z' line for android/ to read"
[[ $line == *"VERSION $version"* ]] || fail "android/ would read another version than $version: $line"
grep -q 'project\\(tarvix VERSION (\[0-9\]+)' "$src/android/app/build.gradle" || fail "app/build.gradle no longer reads that line"
grep -q 'REGEX "^project\\\\(tarvix VERSION")' "$src/android/app/jni/CMakeLists.txt" || fail "jni/CMakeLists.txt no longer reads that line"

# The game's own libraries the activity loads are targets of the native build.
activity=$src/android/app/src/main/java/org/tarvix/game/TarvixActivity.java
for lib in $(sed -n 's/^ *"\([A-Za-z0-9_+]*\)",$/\1/p' "$activity"); do
  case $lib in c++_shared | SDL2*) continue ;; esac
  grep -qE "^add_library\($lib SHARED" "$src/android/app/jni/CMakeLists.txt" ||
    fail "TarvixActivity loads lib$lib.so, which android/app/jni/CMakeLists.txt does not make"
done
echo "android project: ok"
