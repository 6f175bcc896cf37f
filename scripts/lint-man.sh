#!/bin/sh
# Lints the manual pages with mandoc and groff, whichever are installed: any
# message at all fails.  Exit status 77 when neither is there.
# Usage: lint-man.sh MAN_DIRECTORY
set -u
dir=$1
have=0
status=0
for page in "$dir"/man*/*.[1-9]; do
  if command -v mandoc >/dev/null 2>&1; then
    have=1
    out=$(mandoc -Tlint -Wall "$page" 2>&1)
    if [ -n "$out" ]; then echo "$out"; status=1; fi
  fi
  if command -v groff >/dev/null 2>&1; then
    have=1
    out=$(groff -ww -z -man "$page" 2>&1)
    if [ -n "$out" ]; then echo "groff: $page: $out"; status=1; fi
  fi
done
if [ "$have" = 0 ]; then
  echo "neither mandoc nor groff is installed: manual pages not linted"
  exit 77
fi
[ "$status" = 0 ] && echo "manual pages lint clean"
exit $status
