#!/bin/sh
# Makes the transliteration corpus from source.fodt with LibreOffice's own
# filters: the same document as .docx, .odt and .rtf.
#   tests/translit/corpus/make-corpus.sh   (writes corpus.* beside this script)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../../scripts/convert-fodt" "$here/source.fodt" "$here" corpus docx odt rtf
