#!/bin/bash
# Every text of the window has its translation: lupdate, run over the sources into a copy of each
# .ts, must find no text without one, keep every translation as it is (a text that went away or
# changed shows as a difference), and each translation keeps its source's %1, %2... and tab.
set -euo pipefail
source_folder=$1
lupdate=${2:-}
[[ -n $lupdate && -x $lupdate ]] || lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
[[ -x $lupdate ]] || { echo "lupdate is missing (qt6-l10n-tools)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
cd "$source_folder"
for ts in ui/translations/orvalen_*.ts; do
  lang=$(basename "$ts" .ts)
  lang=${lang#orvalen_}
  cp "$ts" "$work/updated.ts"
  "$lupdate" -silent -I . -locations none -no-obsolete -source-language zh_CN \
    -target-language "$lang" -extensions cpp,h ui -ts "$work/updated.ts"
  python3 - "$work/updated.ts" "$ts" <<'PY' || status=1
import re, sys
import xml.etree.ElementTree as ET
updated, committed = sys.argv[1], sys.argv[2]
faults = []
for context in ET.parse(updated).getroot().iter('context'):
    name = context.findtext('name')
    for message in context.iter('message'):
        source = message.findtext('source') or ''
        translation = message.find('translation')
        text = translation.text or ''
        if translation.get('type') in ('unfinished', 'vanished', 'obsolete') or not text:
            faults.append('%s: no translation of %r' % (name, source))
            continue
        marks = lambda s: sorted(re.findall(r'%\d|\t', s))
        if marks(source) != marks(text):
            faults.append('%s: %r and %r hold different %%n or tabs' % (name, source, text))
if open(updated, encoding='utf-8').read() != open(committed, encoding='utf-8').read():
    faults.append('%s is not what lupdate makes of the sources: run scripts/update-translations.sh'
                  % committed)
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
PY
done
exit $status
