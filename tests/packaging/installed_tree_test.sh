#!/usr/bin/env bash
# An install of the game into a scratch prefix, then moved elsewhere, runs from
# another working folder with no --assets and reaches the home screen; it holds
# the files a desktop expects and none of the publisher's; without its content
# it says so instead of reading the source tree. The list of what an install
# wrote, kept in the prefix as the README does, removes it all later, after
# other install steps from the same build (as cpack makes) have rewritten the
# build folder's own list.
#   installed_tree_test.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build=$(cd "$1" && pwd) version=$2 id=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/staged" --component game >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "install"; }
mkdir "$scratch/moved"
mv "$scratch/staged" "$scratch/moved/prefix"
prefix=$scratch/moved/prefix

for f in bin/tarvix share/tarvix/manifest.json share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/man/man6/tarvix.6.gz; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done
[[ ! -e $prefix/share/tarvix/recipes ]] || fail "the recipes are build inputs and are not installed"
[[ ! -e $prefix/bin/tarvix-publish && ! -e $prefix/lib/tarvix ]] || fail "the publisher's files are not the player's"
# Every sprite and sound the manifest names is installed with it.
grep -o '"generated/[^"]*"' "$prefix/share/tarvix/manifest.json" | tr -d '"' | sort -u | while read -r f; do
  [[ -s $prefix/share/tarvix/$f ]] || fail "share/tarvix/$f (named by the manifest) is missing"
done
for px in 16 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${px}x${px}/apps/$id.png
  file "$icon" | grep -q "PNG image data, $px x $px" || fail "icon ${px}x${px}: $(file "$icon")"
done

lib=$(find "$prefix" -name 'libtarvix.so.*' -type f)
[[ -n $lib ]] || fail "the engine library is not installed"
readelf -d "$lib" | grep -q 'SONAME.*\[libtarvix\.so\.[0-9]*\]' || fail "the engine library has no soname"
soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[[ -L $(dirname "$lib")/$soname ]] || fail "no $soname link beside $lib"

[[ $(env -u LD_LIBRARY_PATH "$prefix/bin/tarvix" --version) == "tarvix $version" ]] || fail "--version"

mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
env -u LD_LIBRARY_PATH "$prefix/bin/tarvix" --headless --run-for 1 --data-dir "$scratch/data" --dump state.json ||
  fail "the installed game did not run"
tr -d ' \n' <state.json | grep -q '"home":true' || fail "no home screen: $(cat state.json)"

mv "$prefix/share/tarvix" "$prefix/share/tarvix.away"
set +e
out=$(env -u LD_LIBRARY_PATH "$prefix/bin/tarvix" --headless --run-for 1 --data-dir "$scratch/data" 2>&1)
status=$?
set -e
[[ $status == 1 && $out == *"no content folder"*"$prefix/share/tarvix"* ]] ||
  fail "without its content the game must say where it looked (status $status): $out"

# Removing an install: its list, copied into the prefix right after it, outlives
# a second install step (here the publisher's, into another prefix).
cmake --install "$build" --prefix "$scratch/kept" --component game >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "install"; }
cp "$build/install_manifest_game.txt" "$scratch/kept/share/tarvix/"
cmake --install "$build" --prefix "$scratch/other" --component publisher >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "publisher install"; }
[[ -x $scratch/other/bin/tarvix-publish ]] || fail "the publisher component installs tarvix-publish"
xargs rm -f <"$scratch/kept/share/tarvix/install_manifest_game.txt"
left=$(find "$scratch/kept" ! -type d ! -name install_manifest_game.txt)
[[ -z $left ]] || fail "files left after the uninstall line: $left"
echo "installed tree: ok"
