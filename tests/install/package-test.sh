#!/usr/bin/env bash
# Builds the Debian package from the build tree and reads it back with dpkg-deb.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/vxdeb-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
# Where the time goes, shown when the test fails or runs out of time.
step() { echo "[$SECONDS s] $*" >&2; }
step cpack
cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail cpack; }
deb=$(ls "$work"/vornexdoc_*.deb)
info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
grep -q '^ Package: vornexdoc$' <<<"$info" || fail "package name: $info"
grep -q '^ Section: office$' <<<"$info" || fail "section: $info"
depends=$(grep '^ Depends:' <<<"$info")
for d in libqt6widgets6 libqt6svg6 qt6-qpa-plugins libfbclient2 firebird3.0-server-core libreoffice-writer \
         libzip4 libpugixml1v5 libdeflate0 fonts-dejavu-core; do
  grep -qE "(: |, )$d(,|$| )" <<<"$depends" || fail "no dependency on $d: $depends"
done
for f in ./usr/bin/VornexDoc ./usr/bin/vornexdoc-fill ./usr/bin/vornexdoc-createdb ./usr/bin/vornexdoc-translit \
         ./usr/share/applications/vornexdoc.desktop ./usr/share/icons/hicolor/scalable/apps/vornexdoc.svg \
         ./usr/share/icons/hicolor/48x48/apps/vornexdoc.png ./usr/share/icons/hicolor/128x128/apps/vornexdoc.png \
         ./usr/share/icons/hicolor/256x256/apps/vornexdoc.png ./usr/share/vornexdoc/rus.lng \
         ./usr/share/vornexdoc/kaz.lng ./usr/share/vornexdoc/hlp_rus.pdf ./usr/share/vornexdoc/hlp_kaz.pdf \
         ./usr/lib/vornexdoc/vornexdoc-uno.so; do
  grep -qxF "$f" <<<"$contents" || fail "$f not in the package"
done
# Every library the programs need comes from a package the entry depends on,
# or from one of those packages' own dependencies.
names() { sed 's/([^)]*)//g; s/|/,/g' | tr ',' '\n' | sed 's/^ *//; s/ *$//; s/:any$//' | grep -v '^$'; }
allowed=$(sed 's/^ Depends://' <<<"$depends" | names)
allowed+=$'\n'$(for p in $allowed; do dpkg-query -W -f='${Depends},${Pre-Depends}\n' "$p" 2>/dev/null; done | names)
step "reading the package"
dpkg-deb -x "$deb" "$work/tree"
# The programs and the office module; besides what they are linked with, the
# libraries they open by name on first use (the archive library, the client).
# Every library's path is gathered first and looked up in one dpkg query: one
# query reads the package database once, a query per library reads it each time.
cache=$(ldconfig -p)
: > "$work/needs"
for exe in "$work"/tree/usr/bin/* "$work"/tree/usr/lib/vornexdoc/*.so; do
  libs=$(ldd "$exe")
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  opened=$(strings "$exe" | grep -E '^lib[A-Za-z0-9_+.-]+\.so\.[0-9]+$' | sort -u \
           | while read -r n; do awk -v n="$n" '$1 == n { print n; exit }' <<<"$cache"; done)
  for need in $needed $opened; do
    path=$(awk -v n="$need" '$1 == n && $3 ~ /^\// { print $3 } $1 ~ ("/" n "$") { print $1 }' <<<"$libs" | head -1)
    [ -n "$path" ] || path=$(awk -v n="$need" '$1 == n { print $NF; exit }' <<<"$cache")
    [ -n "$path" ] || fail "$(basename "$exe") needs $need, which is not found"
    printf '%s\t%s\t%s\t%s\n' "$(basename "$exe")" "$need" "$path" "$(readlink -f "$path")" >> "$work/needs"
  done
done
step "owners of $(wc -l < "$work/needs") libraries"
# A library file under /lib or /usr/lib alike (merged /usr): every spelling of each path.
cut -f3,4 "$work/needs" | tr '\t' '\n' | sort -u \
  | awk '{ print; if ($0 ~ /^\/usr\//) print substr($0, 5); else print "/usr" $0 }' | sort -u > "$work/paths"
# "package[:arch]: path" for every path some package holds; the rest are left out.
xargs -d '\n' dpkg -S < "$work/paths" 2>/dev/null | sed -n 's/^\([^:,]*\)\(:[^:]*\)\{0,1\}: \(\/.*\)$/\3\t\1/p' > "$work/owners" || true
owner() { awk -F'\t' -v f="$1" -v g="${1#/usr}" -v h="/usr$1" '$1 == f || $1 == g || $1 == h { print $2; exit }' "$work/owners"; }
while IFS=$'\t' read -r exe need path real; do
  pkg=$(owner "$real")
  [ -n "$pkg" ] || pkg=$(owner "$path")
  [ -n "$pkg" ] || fail "no package holds $path"
  grep -qxF "$pkg" <<<"$allowed" || fail "$exe needs $need from $pkg, which the package does not depend on"
done < "$work/needs"
# Nothing of the build or test trees rides along.
if grep -E 'tests|bench|/build/|_tests$' <<<"$contents"; then fail "test or build files in the package"; fi
echo "$(basename "$deb"): $(grep -c . <<<"$contents") entries"
