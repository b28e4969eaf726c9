#!/usr/bin/env bash
# Many documents from one table, wall clock of whole runs:
#   1,000 rows x 20 fields into .docx: vornexdoc-fill --rows (native) against docxtemplater;
#   100 PDFs: vornexdoc-fill --rows --pdf (one office, its start included) against
#   soffice --convert-to pdf started once per file on the same filled documents.
# usage: bench/docgen/batch-compare.sh   (after scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
fill="$build/docgen/vornexdoc-fill"
bench="$build/bench/docgen/batch_bench"
[ -x "$fill" ] && [ -x "$bench" ] || { echo "batch-compare: build first"; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "batch-compare: needs node and npm"; exit 1; }
work="$build/bench-batch"
rm -rf "$work"
mkdir -p "$work/js"
cp "$root/bench/docgen/docxtemplater/package.json" "$root/bench/docgen/docxtemplater/batch.js" "$work/js/"
(cd "$work/js" && npm install --silent --no-audit --no-fund >/dev/null)
"$bench" --inputs "$work"
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", b-a}'; }

t0=$(now); "$fill" --engine native --rows "$work/rows-1000.csv" "$work/bookmarks-20.docx" "$work/native" --name "{F0}" >/dev/null; t1=$(now)
node "$work/js/batch.js" "$work/tags-20.docx" "$work/rows-1000.csv" "$work/docxtemplater"; t2=$(now)
n=$(secs "$t0" "$t1"); d=$(secs "$t1" "$t2")
printf "1000 rows x 20 fields -> .docx   native %7ss   docxtemplater %7ss   %sx\n" "$n" "$d" \
  "$(awk -v a="$d" -v b="$n" 'BEGIN{printf "%.1f", a/b}')"

export VORNEXDOC_OFFICE_HEADLESS=1
t0=$(now); "$fill" --engine native --rows "$work/rows-100.csv" "$work/bookmarks-20.docx" "$work/pdf-warm" --name "{F0}" --pdf >/dev/null; t1=$(now)
"$fill" --engine native --rows "$work/rows-100.csv" "$work/bookmarks-20.docx" "$work/filled-100" --name "{F0}" >/dev/null
profile="$work/soffice-profile"
mkdir -p "$work/pdf-cold"
failed=0
t2=$(now)
for f in "$work"/filled-100/*.docx; do
  soffice -env:UserInstallation="file://$profile" --headless --convert-to pdf --outdir "$work/pdf-cold" "$f" \
    >/dev/null 2>&1 || failed=$((failed + 1))
done
t3=$(now)
w=$(secs "$t0" "$t1"); c=$(secs "$t2" "$t3")
printf "100 PDFs                         one office %7ss   soffice per file %7ss   %sx\n" "$w" "$c" \
  "$(awk -v a="$c" -v b="$w" 'BEGIN{printf "%.1f", a/b}')"
printf "files: %s native, %s docxtemplater, %s PDFs (one office), %s PDFs (per file, %s calls failed)\n" \
  "$(ls "$work/native" | wc -l)" "$(ls "$work/docxtemplater" | wc -l)" "$(ls "$work/pdf-warm" | wc -l)" \
  "$(ls "$work/pdf-cold" | wc -l)" "$failed"
