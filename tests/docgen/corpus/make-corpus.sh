#!/bin/sh
# Makes the differential corpus from source.fodt with LibreOffice's own
# filters: the same template as .docx, .odt, .rtf and .doc.
#   tests/docgen/corpus/make-corpus.sh   (writes template.* beside this script)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/source.fodt" "$work/template.fodt"
for fmt in "docx:MS Word 2007 XML" "odt:writer8" "rtf:Rich Text Format" "doc:MS Word 97"; do
  soffice -env:UserInstallation="file://$work/profile" --headless --convert-to "$fmt" \
    --outdir "$work" "$work/template.fodt" >/dev/null
  cp "$work/template.${fmt%%:*}" "$here/"
done
