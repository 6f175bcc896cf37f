#!/usr/bin/env bash
# Builds the Debian package from a build directory, checks it with lintian,
# installs it with dpkg, runs the installed robot as an ordinary command on
# a copy of the installed example station, checks the posted message, and
# removes the package again.  Needs root (or sudo) for dpkg.
#
# Usage: test-deb.sh [build directory]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
bash scripts/deps.sh deb
. scripts/lib.sh
require_root_or_sudo test-deb.sh

echo "== Debian package =="
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja -DMORVELT_WERROR=ON >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/morvelt_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^set(MORVELT_VERSION "\(.*\)")$/\1/p' CMakeLists.txt)
deb="$dir/morvelt_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "test-deb.sh: $deb was not made" >&2
  ls "$dir"/*.deb >&2 || true
  exit 1
fi
echo "$deb"
dpkg-deb --field "$deb" Package Version Architecture Maintainer Depends Section
dpkg-deb --contents "$deb" | awk '{print $1, $6}'

echo "== lintian =="
# Every tag is shown; an error fails the test.
lintian --fail-on error --display-info "$deb"
echo "lintian: no errors"

if pkg_installed morvelt; then
  echo "test-deb.sh: a morvelt package is installed already; not touching it" >&2
  exit 1
fi

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    $SUDO dpkg -r morvelt >/dev/null || echo "test-deb.sh: removing the package failed" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg -i, waiting while another package manager holds the dpkg lock.
for attempt in $(seq 1 60); do
  if out=$($SUDO dpkg -i "$deb" 2>&1); then
    installed=1
    break
  fi
  if ! grep -q "lock" <<<"$out"; then
    echo "$out" >&2
    exit 1
  fi
  sleep 5
done
if [ "$installed" != 1 ]; then
  echo "test-deb.sh: dpkg stayed locked" >&2
  exit 1
fi
echo "== installed =="

fail() {
  echo "test-deb.sh: $*" >&2
  exit 1
}
[ "$(command -v morvelt)" = /usr/bin/morvelt ] || fail "morvelt is not /usr/bin/morvelt on PATH"
for f in /usr/bin/mvtlng /usr/bin/msgview /usr/share/morvelt/MORVELT.LNG \
  /usr/share/morvelt/russian/MORVELT.LNG /usr/share/morvelt/english/MORVELT.SRC \
  /usr/share/doc/morvelt/copyright /usr/share/man/man1/morvelt.1.gz \
  /usr/share/man/man5/morvelt.ctl.5.gz; do
  [ -e "$f" ] || fail "$f is missing"
done
examples=/usr/share/doc/morvelt/examples
[ -f "$examples/MORVELT.CTL" ] ||
  fail "$examples is missing (does a dpkg path-exclude drop /usr/share/doc?)"
if command -v man >/dev/null; then
  [ "$(man -w morvelt)" = /usr/share/man/man1/morvelt.1.gz ] || fail "man does not find morvelt(1)"
  man -w morvelt.ctl >/dev/null || fail "man does not find morvelt.ctl(5)"
  echo "man finds morvelt(1) and morvelt.ctl(5)"
fi
# The installed units against the installed program and manual pages.
units_rc=0
sh scripts/verify-units.sh "$examples" /usr/bin/morvelt /usr/share/man || units_rc=$?
[ "$units_rc" = 0 ] || [ "$units_rc" = 77 ] || fail "the installed systemd units do not verify"

# A station made from the installed example, without a language file of its
# own; as root, run by an unprivileged user that owns it.
station="$work/station"
cp -r "$examples/." "$station"
[ ! -e "$station/MORVELT.LNG" ] || fail "the example holds a language file"
run=()
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  chmod 755 "$work"
  chown -R nobody "$station"
  run=(runuser -u nobody --)
fi
out=$(cd "$station" && LC_ALL=C.UTF-8 NO_COLOR=1 "${run[@]}" morvelt ALL) || fail "morvelt ALL failed: $out"
echo "$out" | tail -n 7
grep -q "Posting into BDAY.ECHO" <<<"$out" || fail "no posting shown: $out"
grep -q "─" <<<"$out" || fail "the console text is not UTF-8"

# The posted list: one message in the echo area, read with the installed
# msgview, and the same body in the text area.
shown=$(cd "$station" && LC_ALL=C.UTF-8 msgview M mail/echo)
for want in "1 message(s)" "Subject : Birthday list." "From    : BirthDay Robot, 2:5020/9999" \
  "Ivan Petrov" "Сергей Кузнецов" "Kate O'Brien" "People in the base: 12" \
  " * Origin: Example station of Morvelt (2:5020/9999)" "^ACHRS: CP866 2"; do
  grep -qF -- "$want" <<<"$shown" || fail "the posted message lacks: $want"$'\n'"$shown"
done
grep -qF "Ivan Petrov" "$station/mail/birthday.txt" || fail "the text area lacks the list"
# The run log stays CP866.
head -c 7 "$station/MORVELT.LOG" | od -An -tx1 | grep -q "c4 c4 c4 c4 c4 c4 c4" ||
  fail "the run log does not start with its CP866 header"
echo "morvelt ALL posted the list (msgview M mail/echo):"
echo "$shown" | sed -n '1,14p'

$SUDO dpkg -r morvelt >/dev/null
installed=0
[ ! -e /usr/bin/morvelt ] || fail "/usr/bin/morvelt is still there after removal"
[ ! -e /usr/share/morvelt ] || fail "/usr/share/morvelt is still there after removal"
echo "package removed"
echo "Debian package test passed"
