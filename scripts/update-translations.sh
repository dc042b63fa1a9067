#!/bin/sh
# Brings ui/translations/*.ts up to date with the window's sources: new texts appear unfinished,
# texts no longer used are dropped. Then give every unfinished text its translation.
set -eu
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}
for ts in ui/translations/orvalen_*.ts; do
  lang=$(basename "$ts" .ts)
  lang=${lang#orvalen_}
  "$lupdate" -silent -I . -locations none -no-obsolete -source-language zh_CN -target-language "$lang" \
    -extensions cpp,h ui -ts "$ts"
done
