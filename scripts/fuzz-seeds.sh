#!/usr/bin/env bash
# Remakes the seed corpora in fuzz/corpus: areas and language files written
# by the robot's own code (fuzz_seedgen), and the text inputs from the
# example station and the language sources.  Findings and other inputs
# added to the corpora by hand are left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DMORVELT_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_seedgen langfile
"$build/fuzz/fuzz_seedgen" fuzz/corpus

c=fuzz/corpus
sep=$'\n=@=\n'
ex=example
mkdir -p $c/config $c/base $c/arealist $c/langsource $c/templates $c/language
cp "$build/MORVELT.LNG" $c/language/robot
cp $ex/MORVELT.CTL $c/config/example
printf '#Define ADDR 2:5020/9999\r\nBase.Name my.lst ; comment\r\nPost.Msg.From '"'"'Robot'"'"',ADDR\r\n/ comment\r\nScreen.Debug Yes\r\n' > $c/config/define
# The first byte of a base input picks the sort key (bits 0-1) and the backup (bit 2).
{ printf '\x04'; cat $ex/MORVELT.LST; } > $c/base/name-backup
{ printf '\x02'; cat $ex/MORVELT.LST; } > $c/base/month
{ printf '\x07'; cat $ex/MORVELT.LST; } > $c/base/year-backup
{ printf '\x01'; printf 'Name A B\r\nBirthDay 01/01/1990\r\nComment x\r\nEnd\r\n\x1a'; } > $c/base/surname-ctrlz
cp $ex/AREAS.LST $c/arealist/example
printf 'ECHO M echo\r\n; comment\r\nSQ S sq\r\nJ J jamarea\r\nTXT T list.txt\r\nbad X nowhere\r\nnopath M\r\n' > $c/arealist/plain
cp lang/english/MORVELT.SRC $c/langsource/english
printf '; comment\r\n// comment\r\nmsgOne First message %%S\r\nmsgTwo\r\n\r\nmsgThree  two  blanks  kept\r\n' > $c/langsource/small
{ cat $ex/TEMPL/ALL.TPL; printf '%s' "$sep"; cat $ex/TEMPL/BIRTH.TPL; printf '%s' "$sep";
  cat $ex/TEMPL/CARD.TPL; printf '%s' "$sep"; cat $ex/MORVELT.LST; } > $c/templates/example
{ cat $ex/TEMPL/ALL.TPL; printf '%s' "$sep"; cat $ex/TEMPL/BIRTH.TPL; printf '%s' "$sep";
  cat $ex/TEMPL/CARD2.TPL; printf '%s' "$sep"; } > $c/templates/only-today
echo "seed corpora in $c: $(find $c -type f | wc -l) files, $(du -sk $c | cut -f1) KiB"
