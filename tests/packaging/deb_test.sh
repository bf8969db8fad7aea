#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its fields and contents, installs
# it, lets the bot play three games with the installed program, and removes it.
# As root in CI (CI=true) the package goes through dpkg itself; elsewhere it is
# unpacked into a scratch root, so a developer's system is left alone.
#   deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd) version=$2
scratch=$(mktemp -d)
installed=""
cleanup() {
  if [[ -n $installed ]]; then dpkg --purge tarvix >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(find "$scratch/out" -maxdepth 1 -name 'tarvix_*.deb')
[[ -f $deb ]] || { cat "$scratch/cpack.log"; fail "no package made"; }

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

if [[ ${CI:-} == true && $(id -u) == 0 ]]; then
  installed=yes
  dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
  program=/usr/bin/tarvix
else
  dpkg-deb -x "$deb" "$scratch/root"
  program=$scratch/root/usr/bin/tarvix
fi

cd "$scratch"
out=$(env -u LD_LIBRARY_PATH "$program" --headless --autoplay --games 3 --seed 1 --data-dir "$scratch/data") ||
  fail "the installed bot run failed: $out"
echo "$out"
[[ $out == *"summary: games 3"* ]] || fail "the bot did not play three games"

if [[ -n $installed ]]; then
  dpkg --purge tarvix >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg --purge"; }
  installed=""
  [[ ! -e /usr/bin/tarvix && ! -e /usr/share/tarvix ]] || fail "files left after removal"
fi
echo "package: ok"
