#!/usr/bin/env bash
# Runs a test binary as an ordinary user (nobody) when we are root, from a
# copy in a folder that user can read, with a home of its own.
set -euo pipefail
bin=$1; shift
if [ "$(id -u)" -ne 0 ]; then
  echo "already an ordinary user; the normal run covers this"
  exit 77
fi
work=$(mktemp -d /tmp/vx-nobody-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$bin" "$work/"
for extra in "$@"; do cp "$extra" "$work/"; done
mkdir "$work/home"
chmod 755 "$work"
chown -R nobody "$work/home"
cd "$work"
runuser -u nobody -- env HOME="$work/home" TMPDIR="$work/home" XDG_DATA_HOME= \
  VX_DBPROBE="$work/dbprobe" "$work/$(basename "$bin")"
