#!/usr/bin/env bash
# Builds the Debian package from the build tree and reads it back with dpkg-deb.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/vxdeb-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail cpack; }
deb=$(ls "$work"/vornexdoc_*.deb)
info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
grep -q '^ Package: vornexdoc$' <<<"$info" || fail "package name: $info"
grep -q '^ Section: office$' <<<"$info" || fail "section: $info"
depends=$(grep '^ Depends:' <<<"$info")
for d in libqt6widgets6 libqt6svg6 qt6-qpa-plugins libfbclient2 firebird3.0-server-core libreoffice-writer \
         libzip4 libpugixml1v5 fonts-dejavu-core; do
  grep -qE "(: |, )$d(,|$| )" <<<"$depends" || fail "no dependency on $d: $depends"
done
for f in ./usr/bin/VornexDoc ./usr/bin/vornexdoc-fill ./usr/bin/vornexdoc-createdb ./usr/bin/vornexdoc-translit \
         ./usr/share/applications/vornexdoc.desktop ./usr/share/icons/hicolor/scalable/apps/vornexdoc.svg \
         ./usr/share/icons/hicolor/48x48/apps/vornexdoc.png ./usr/share/icons/hicolor/128x128/apps/vornexdoc.png \
         ./usr/share/icons/hicolor/256x256/apps/vornexdoc.png ./usr/share/vornexdoc/rus.lng \
         ./usr/share/vornexdoc/kaz.lng ./usr/share/vornexdoc/hlp_rus.pdf ./usr/share/vornexdoc/hlp_kaz.pdf; do
  grep -qxF "$f" <<<"$contents" || fail "$f not in the package"
done
# Nothing of the build or test trees rides along.
if grep -E 'tests|bench|/build/|_tests$' <<<"$contents"; then fail "test or build files in the package"; fi
echo "$(basename "$deb"): $(grep -c . <<<"$contents") entries"
