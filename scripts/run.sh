#!/usr/bin/env bash
# Builds the robot and the language compiler, then shows them at work on the
# example station in example/ (run in a scratch copy, so the example stays
# as it is).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DMORVELT_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"

echo
echo "== The language compiler on the bundled English source =="
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$OLDPWD/build/mvtlng" "$OLDPWD/lang/english/MORVELT.SRC")
echo
echo "lang.inc (first lines):"
head -n 8 "$work/lang.inc"
echo "..."
echo
echo "MORVELT.LNG: $(stat -c %s "$work/MORVELT.LNG") bytes"
od -A d -t x1 -N 32 "$work/MORVELT.LNG"

# The robot and msgview show their CP866 texts in the locale's character
# set themselves; the files they write stay CP866 and are shown in UTF-8
# here when the locale is UTF-8.
if command -v iconv >/dev/null && [ "$(locale charmap 2>/dev/null)" = UTF-8 ]; then
  show() { iconv -f CP866 -t UTF-8; }
else
  show() { cat; }
fi

if [ -x build/MORVELT ] && [ -d example ]; then
  echo
  echo "== The robot on the example station: MORVELT DEBUG =="
  cp -r example/. "$work/station"
  cp build/MORVELT.LNG "$work/station/"
  (cd "$work/station" && "$OLDPWD/build/MORVELT" DEBUG) || true
  echo
  echo "morvelt.dbg:"
  cat "$work/station/morvelt.dbg" | tr -d '\r'

  echo
  echo "== MORVELT ALL: the list of everybody, posted into the areas of Post.Msg.Area =="
  rc=0
  (cd "$work/station" && "$OLDPWD/build/MORVELT" ALL) || rc=$?
  echo "(exit code $rc)"
  echo
  echo "The posted message as a sysop reads it (msgview M mail/echo):"
  (cd "$work/station" && "$OLDPWD/build/msgview" M mail/echo)
  echo
  echo "The text area mail/birthday.txt (body only):"
  tr -d '\r' < "$work/station/mail/birthday.txt" | show
  echo
  echo "MORVELT.LOG:"
  tr -d '\r' < "$work/station/MORVELT.LOG" | show
fi
