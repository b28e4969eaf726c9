#!/usr/bin/env bash
# Native bookmark filling against docxtemplater on the same body and output,
# for 20 fields / 100 places, 50 / 300 and 50 / 5000:
#   warm     mean per document, many fills in one process;
#   process  one fill as a whole process (start, read, fill, write), median wall time of 5 runs.
# usage: bench/docgen/compare.sh [iterations]   (after scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
iters=${1:-200}
bench="$build/bench/docgen/docgen_bench"
fill="$build/docgen/vornexdoc-fill"
[ -x "$bench" ] && [ -x "$fill" ] || { echo "compare: build first ($bench or $fill missing)"; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "compare: needs node and npm"; exit 1; }
work="$build/bench-docgen"
mkdir -p "$work/js"
cp "$root"/bench/docgen/docxtemplater/{package.json,bench.js,once.js} "$work/js/"
(cd "$work/js" && npm install --silent --no-audit --no-fund >/dev/null)
"$bench" --inputs "$work"

# Median wall time in microseconds of five runs of the command.
wall() {
  local times=() s e
  for _ in 1 2 3 4 5; do
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
    times+=($(( (e - s) / 1000 )))
  done
  printf "%s\n" "${times[@]}" | sort -n | sed -n 3p
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.1fx", a/b}'; }

printf "%-8s %12s %12s %7s   %12s %12s %7s\n" case "warm µs" "docxt. µs" ratio "process µs" "docxt. µs" ratio
for c in 20x100 50x300 50x5000; do
  fields=${c%x*}
  n=$iters
  [ "$c" = 50x5000 ] && n=$(( iters / 40 > 3 ? iters / 40 : 3 ))  # docxtemplater takes about a second each
  warmN=$("$bench" --time "$work/bookmarks-$c.docx" "$fields" "$n")
  warmD=$(node "$work/js/bench.js" "$work/tags-$c.docx" "$fields" "$n")
  values=()
  for ((f = 0; f < fields; f++)); do values+=("F$f=Значение $f — Қазақстан"); done
  procN=$(wall "$fill" --engine native "$work/bookmarks-$c.docx" "$work/out-bookmarks-$c.docx" "${values[@]}")
  procD=$(wall node "$work/js/once.js" "$work/tags-$c.docx" "$fields" "$work/out-tags-$c.docx")
  printf "%-8s %12s %12s %7s   %12s %12s %7s\n" "$c" "$warmN" "$warmD" "$(ratio "$warmD" "$warmN")" \
    "$procN" "$procD" "$(ratio "$procD" "$procN")"
done
echo "ratio: docxtemplater's time over the native engine's (higher is better for the native engine)"
