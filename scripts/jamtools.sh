#!/usr/bin/env bash
# Prepares the two JAM programs the interoperability tests run against:
#
#  - crashmail, rebuilt from Debian's own source package with -funsigned-char
#    (the stock amd64 build reads a header byte above 0x7F as negative and
#    then misreads subfield lengths and writes wrong CRCs);
#  - jamnntpd from Debian's i386 package (the stock amd64 build steps through
#    the index 16 bytes at a time and lists half the messages).  The package
#    is unpacked, not installed: installing it would start a daemon that
#    listens on every address.
#
# Both end up in $MORVELT_JAMTOOLS (default /opt/morvelt-jamtools)/bin; a
# second run finds them there and does nothing.  Any failure leaves the tools
# missing, and the tests that need them skip.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

dest=${MORVELT_JAMTOOLS:-/opt/morvelt-jamtools}
stamp="crashmail-funsigned-char+jamnntpd-i386 v1"
if [ -x "$dest/bin/crashmail" ] && [ -x "$dest/bin/crashwrite" ] &&
   [ -x "$dest/bin/jamnntpd" ] && [ "$(cat "$dest/stamp" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi

. /etc/os-release
codename=${VERSION_CODENAME:-bookworm}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
$SUDO mkdir -p "$dest/bin"
$SUDO chown "$(id -u):$(id -g)" "$dest" "$dest/bin"
rm -f "$dest/stamp"

echo "== jamtools: crashmail from Debian's source, built with -funsigned-char =="
install_missing dpkg-dev gcc make
if ! apt-cache showsrc crashmail 2>/dev/null | grep -q '^Package: crashmail'; then
  # apt-get source needs a deb-src entry; Debian's own archive only.
  $SUDO tee /etc/apt/sources.list.d/morvelt-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt_updated=""
  apt_update
fi
(
  cd "$work"
  apt-get source -qq crashmail >/dev/null 2>&1
  src=$(find . -maxdepth 1 -type d -name 'crashmail-*' | head -n 1)
  cd "$src"
  mkdir -p bin
  # The package's own flags, plus unsigned char; nothing else changes.
  CFLAGS="$(dpkg-buildflags --get CFLAGS) -funsigned-char" \
  CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    make -C src linux >"$work/crashmail-build.log" 2>&1 ||
    { tail -n 20 "$work/crashmail-build.log"; exit 1; }
  install -m 755 bin/crashmail bin/crashwrite "$dest/bin/"
)

echo "== jamnntpd: Debian's i386 build, unpacked =="
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  apt_updated=""
fi
install_missing libc6:i386
(
  cd "$work"
  apt-get download -qq jamnntpd:i386 >/dev/null 2>&1
  rm -rf "$dest/jamnntpd"
  dpkg-deb -x jamnntpd_*_i386.deb "$dest/jamnntpd"
)
ln -sf "$dest/jamnntpd/usr/sbin/jamnntpd" "$dest/bin/jamnntpd"

# The tests run jamnntpd in a network namespace of its own (unshare, ip).
install_missing util-linux iproute2

echo "$stamp" >"$dest/stamp"
echo "JAM tools ready in $dest/bin"
