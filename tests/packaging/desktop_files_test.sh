#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo validate, and name this version.
#   desktop_files_test.sh PACKAGING_DIR APP_ID VERSION
set -euo pipefail
dir=$1 id=$2 version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
desktop-file-validate "$dir/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$dir/$id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$dir/$id.metainfo.xml" || fail "the metainfo does not name version $version"
grep -q '^\.TH TARVIX 6 .*"tarvix '"$version"'"' "$dir/tarvix.6" || fail "the man page does not name version $version"
echo "desktop files: ok"
