#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed copy
# from there, as a menu entry would.   install-test.sh BUILD_DIR PROBE TEMPLATE
set -euo pipefail
build=$1 probe=$2
work=$(mktemp -d /tmp/vxinst-XXXXXX)
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A step that fails without its own message still says where.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"

for f in bin/VornexDoc bin/vornexdoc-fill bin/vornexdoc-createdb bin/vornexdoc-translit \
         share/vornexdoc/rus.lng share/vornexdoc/kaz.lng share/vornexdoc/hlp_rus.pdf share/vornexdoc/hlp_kaz.pdf \
         share/applications/vornexdoc.desktop share/icons/hicolor/scalable/apps/vornexdoc.svg \
         share/icons/hicolor/48x48/apps/vornexdoc.png share/icons/hicolor/128x128/apps/vornexdoc.png \
         share/icons/hicolor/256x256/apps/vornexdoc.png lib/vornexdoc/vornexdoc-uno.so; do
  [ -s "$prefix/$f" ] || fail "$f not installed"
done
# The archive library, the database client and the office's libraries are
# opened on first use, never loaded with the application itself.
linked=$(readelf -d "$prefix/bin/VornexDoc" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if grep -E '^lib(zip|fbclient|uno_)' <<<"$linked"; then fail "VornexDoc is linked with what it opens on first use"; fi
# The office module finds the office's own libraries from where it is installed.
if ldd "$prefix/lib/vornexdoc/vornexdoc-uno.so" | grep 'not found'; then fail "the office module misses libraries"; fi
for s in 48 128 256; do
  file "$prefix/share/icons/hicolor/${s}x${s}/apps/vornexdoc.png" | grep -q "PNG image data, $s x $s" \
    || fail "the ${s}px icon is not a ${s}x${s} PNG"
done
desktop-file-validate "$prefix/share/applications/vornexdoc.desktop" || fail "desktop-file-validate"
desk=$prefix/share/applications/vornexdoc.desktop
for k in 'Name\[ru\]' 'Name\[kk\]' 'Comment\[ru\]' 'Comment\[kk\]' 'Icon=vornexdoc$' 'Exec=VornexDoc$' 'Categories=Office;'; do
  grep -q "^$k" "$desk" || fail "desktop entry lacks $k"
done

# The installed programs open the installed office module: the bookmarks of a
# template read through LibreOffice. ($3: a template with a bookmark DATE.)
marks=$(cd "$work" && env HOME="$work/officehome" "$prefix/bin/vornexdoc-fill" --engine office --bookmarks "$3" 2>&1) \
  || fail "the installed vornexdoc-fill could not use the office: $marks"
grep -q "^DATE"$'\t' <<<"$marks" || fail "no bookmarks read through the office: $marks"

# Lookups from the installed bin/: shared files, and the configuration file of
# an installed copy in PREFIX/etc/vornexdoc/ when none is beside the executable.
cp "$probe" "$prefix/bin/vx_installprobe"
mkdir -p "$prefix/etc/vornexdoc"
printf '[Database]\nserver=teamhost/3051:/srv/vornexdoc/vornexdoc.fdb\n' > "$prefix/etc/vornexdoc/vx_installprobe.cfg"
out=$("$prefix/bin/vx_installprobe")
expect() { grep -qxF "$1" <<<"$out" || fail "expected $1 in: $out"; }
for f in rus.lng kaz.lng hlp_rus.pdf hlp_kaz.pdf; do expect "$f=$prefix/share/vornexdoc/$f"; done
expect "config=$prefix/etc/vornexdoc/vx_installprobe.cfg"
expect "server=teamhost/3051:/srv/vornexdoc/vornexdoc.fdb"
# A file beside the executable still comes first.
printf '[Database]\nserver=\n' > "$prefix/bin/vx_installprobe.cfg"
out=$("$prefix/bin/vx_installprobe")
expect "config=$prefix/bin/vx_installprobe.cfg"
expect "server="

# The installed application starts with nothing but a home folder: it creates
# its database there and keeps running with its window up.
home=$work/home
mkdir -p "$home"
printf '[Web]\nsite=http://127.0.0.1:1\n' > "$prefix/etc/vornexdoc/VornexDoc.cfg"
db=$home/.local/share/VornexDoc/BASEVORNEX.FDB
(cd "$work" && exec env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
   "$prefix/bin/VornexDoc" > "$work/app.log" 2>&1) &
app_pid=$!
for _ in $(seq 600); do
  [ -s "$db" ] && break
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the installed application ended"; }
  sleep 0.1
done
[ -s "$db" ] || fail "no database made at $db"
# First run fills it with the sample templates; looked at beside the running
# copy through the engine's shared lock folder, as a second copy would.
count=0
for _ in $(seq 600); do
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the installed application ended"; }
  # While the database is still being made isql may fail: that is asked again.
  count=$(printf 'SELECT COUNT(*) FROM REF_DOC;\n' | FIREBIRD=${db%/*}/engine FIREBIRD_LOCK=${db%/*}/lock \
          isql-fb -q -user SYSDBA "$db" 2>/dev/null | awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }' || true)
  [ "${count:-0}" -gt 0 ] && break
  sleep 0.1
done
[ "${count:-0}" -gt 0 ] || fail "the new database has no templates"
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the installed application ended"; }
# And it ends as asked.
kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the installed application did not end on SIGTERM"
wait "$app_pid" || fail "the installed application ended with status $?"
app_pid=
echo "installed and started from $prefix"
