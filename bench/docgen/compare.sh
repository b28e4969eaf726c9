#!/usr/bin/env bash
# Native bookmark filling against docxtemplater on the same body and output.
# usage: bench/docgen/compare.sh [iterations]   (after scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
iters=${1:-200}
bench="$build/bench/docgen/docgen_bench"
[ -x "$bench" ] || { echo "compare: build first ($bench missing)"; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "compare: needs node and npm"; exit 1; }
work="$build/bench-docgen"
mkdir -p "$work/js"
cp "$root/bench/docgen/docxtemplater/package.json" "$root/bench/docgen/docxtemplater/bench.js" "$work/js/"
(cd "$work/js" && npm install --silent --no-audit --no-fund >/dev/null)
"$bench" --inputs "$work"
printf "%-8s %14s %16s %8s\n" case "native µs/doc" "docxtemplater µs" ratio
for c in 20x100 50x300; do
  fields=${c%x*}
  n=$("$bench" --time "$work/bookmarks-$c.docx" "$fields" "$iters")
  d=$(node "$work/js/bench.js" "$work/tags-$c.docx" "$fields" "$iters")
  printf "%-8s %14s %16s %8s\n" "$c" "$n" "$d" "$(awk -v a="$d" -v b="$n" 'BEGIN{printf "%.2fx", a/b}')"
done
