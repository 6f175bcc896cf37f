#!/bin/sh
# Verifies the example systemd units with systemd-analyze, the robot's path
# in ExecStart= replaced by PROGRAM; the documentation the units name is
# looked for in MAN_DIRECTORY.  Any message fails.  Exit status 77 when the
# machine has no systemd-analyze.
# Usage: verify-units.sh EXAMPLE_DIRECTORY PROGRAM [MAN_DIRECTORY]
set -u
example=$1
program=$2
mandir=${3:-}
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is not installed: units not verified"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for unit in morvelt.service morvelt.timer; do
  sed "s|/usr/bin/morvelt|$program|" "$example/$unit" >"$work/$unit"
done
if [ -n "$mandir" ] && command -v man >/dev/null 2>&1; then
  out=$(MANPATH="$mandir" systemd-analyze verify "$work/morvelt.service" "$work/morvelt.timer" 2>&1)
else
  out=$(systemd-analyze verify --man=no "$work/morvelt.service" "$work/morvelt.timer" 2>&1)
fi
rc=$?
if [ "$rc" != 0 ] || [ -n "$out" ]; then
  echo "$out"
  echo "systemd-analyze verify failed (status $rc)"
  exit 1
fi
echo "units verified"
