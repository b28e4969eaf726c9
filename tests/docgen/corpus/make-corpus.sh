#!/bin/sh
# Makes the differential corpus from source.fodt with LibreOffice's own
# filters: the same template as .docx, .odt, .rtf and .doc.
#   tests/docgen/corpus/make-corpus.sh   (writes template.* beside this script)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../../scripts/convert-fodt" "$here/source.fodt" "$here" template docx odt rtf doc
