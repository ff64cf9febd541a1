#!/bin/sh
# Refreshes the window's translation catalogues (src/app/translations/*.ts)
# from the texts in the sources: every tr(), translate() and
# QT_TRANSLATE_NOOP text of the program. Kept translations stay; new texts
# come in unfinished. The build turns each catalogue into its .qm file.
set -e
cd "$(dirname "$0")/.."
languages="zh_CN zh_TW en de es ru fr ja pt ko it"
ts=""
for code in $languages; do ts="$ts src/app/translations/atelier_$code.ts"; done
# Test sources carry no texts of the window.
lupdate -no-obsolete -locations none -extensions cpp,h,qml,js \
  src/app src/widgets src/models src/project src/utilities src/thumbnail src/meta_data src/farsight src/seekline \
  -ts $ts 2>&1 | grep -v "^Scanning" || true
