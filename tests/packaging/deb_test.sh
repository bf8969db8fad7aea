#!/usr/bin/env bash
# Builds the Debian packages with CPack (the game's and the publisher's), checks
# their fields and contents, installs them, lets the bot play three games with
# the installed program, makes a release with the installed publisher tool, and
# removes them. As root in CI (CI=true) the packages go through dpkg itself;
# elsewhere they are unpacked into a scratch root, so a developer's system is
# left alone.
#   deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd) version=$2
scratch=$(mktemp -d)
installed=""
cleanup() {
  if [[ -n $installed ]]; then dpkg --purge tarvix-publish tarvix >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(find "$scratch/out" -maxdepth 1 -name 'tarvix_*.deb')
[[ -f $deb ]] || { cat "$scratch/cpack.log"; fail "no package made"; }
publisher=$(find "$scratch/out" -maxdepth 1 -name 'tarvix-publish_*.deb')
[[ -f $publisher ]] || { cat "$scratch/cpack.log"; fail "no publisher package made"; }

[[ $(dpkg-deb -f "$deb" Package) == tarvix ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
# The mixer and libcurl are loaded when first used, not linked: the build names their packages.
for d in libc6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libcurl fonts-dejavu-core; do
  [[ $depends == *"$d"* ]] || fail "Depends lacks $d (shlibdeps): $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tarvix ./usr/share/tarvix/manifest.json ./usr/share/man/man6/tarvix.6.gz ./usr/share/applications/; do
  [[ $contents == *" $f"* ]] || fail "the package lacks $f"
done
[[ $contents == *" ./usr/lib"*"/libtarvix.so."* ]] || fail "the package lacks the engine library"
# The publisher's tool and the module it signs are not the player's.
[[ $contents != *"tarvix-publish"* && $contents != *"tarvix_game_module"* ]] || fail "the game's package holds the publisher's files"

[[ $(dpkg-deb -f "$publisher" Package) == tarvix-publish ]] || fail "publisher package name"
[[ $(dpkg-deb -f "$publisher" Depends) == *"tarvix (= $version)"* ]] ||
  fail "the publisher's package must depend on the game's of its version: $(dpkg-deb -f "$publisher" Depends)"
publisherContents=$(dpkg-deb -c "$publisher")
for f in ./usr/bin/tarvix-publish ./usr/lib/tarvix/libtarvix_game_module.so; do
  [[ $publisherContents == *" $f"* ]] || fail "the publisher's package lacks $f"
done

if [[ ${CI:-} == true && $(id -u) == 0 ]]; then
  installed=yes
  dpkg -i "$deb" "$publisher" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
  program=/usr/bin/tarvix
  publish=/usr/bin/tarvix-publish
else
  dpkg-deb -x "$deb" "$scratch/root"
  dpkg-deb -x "$publisher" "$scratch/root"
  program=$scratch/root/usr/bin/tarvix
  publish=$scratch/root/usr/bin/tarvix-publish
fi

cd "$scratch"
out=$(env -u LD_LIBRARY_PATH "$program" --headless --autoplay --games 3 --seed 1 --data-dir "$scratch/data") ||
  fail "the installed bot run failed: $out"
echo "$out"
[[ $out == *"summary: games 3"* ]] || fail "the bot did not play three games"

# The installed tool packs the installed game's content and signs the installed module.
env -u LD_LIBRARY_PATH "$publish" release --base-url http://127.0.0.1:8000 --bundle-version 1 --module-version 1 \
  "$scratch/release" >"$scratch/publish.log" 2>&1 || { cat "$scratch/publish.log"; fail "the installed publisher failed"; }
for f in main.json TarvixGameValues.json TarvixAssetBundle.zip TarvixModule.tvxm; do
  [[ -s $scratch/release/$f ]] || fail "the installed publisher wrote no $f"
done

if [[ -n $installed ]]; then
  dpkg --purge tarvix-publish tarvix >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg --purge"; }
  installed=""
  [[ ! -e /usr/bin/tarvix && ! -e /usr/share/tarvix && ! -e /usr/bin/tarvix-publish ]] || fail "files left after removal"
fi
echo "package: ok"
