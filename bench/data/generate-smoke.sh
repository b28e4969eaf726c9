#!/usr/bin/env bash
# The generator still works: 50 documents, twice with one seed (the same
# content) and once with another (different content).
#   generate-smoke.sh BENCH_GENERATE
set -euo pipefail
gen=$1
dir=$(mktemp -d /tmp/vxgen-XXXXXX)
trap 'rm -rf "$dir"' EXIT
run() { "$gen" --db "$dir/$1/db.fdb" --docs 50 --templates 20 --seed "$2" --quiet --digest; }
a=$(run a 7); b=$(run b 7); c=$(run c 8)
echo "$a"; echo "$c"
grep -q '^templates 20 documents 50 values [1-9]' <<<"$a" || { echo "unexpected counts" >&2; exit 1; }
da=$(grep '^digest' <<<"$a"); db=$(grep '^digest' <<<"$b"); dc=$(grep '^digest' <<<"$c")
[ "$da" = "$db" ] || { echo "one seed gave two contents: $da / $db" >&2; exit 1; }
[ "$da" != "$dc" ] || { echo "two seeds gave one content" >&2; exit 1; }
echo "same seed, same content"
