#!/bin/sh
# Makes the transliteration corpus from source.fodt with LibreOffice's own
# filters: the same document as .docx, .odt and .rtf.
#   tests/translit/corpus/make-corpus.sh   (writes corpus.* beside this script)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/source.fodt" "$work/corpus.fodt"
for fmt in "docx:MS Word 2007 XML" "odt:writer8" "rtf:Rich Text Format"; do
  soffice -env:UserInstallation="file://$work/profile" --headless --convert-to "$fmt" \
    --outdir "$work" "$work/corpus.fodt" >/dev/null
  cp "$work/corpus.${fmt%%:*}" "$here/"
done
