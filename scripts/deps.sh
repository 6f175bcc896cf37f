#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: deps.sh [test|deb|win32|fuzz]   ("test" adds the FidoNet programs
# the tests use (the tosser crashmail, the mailer binkd), faketime, the
# network namespace tools and the manual page linter; "deb" what the Debian
# package test needs; "win32" is the set for the MinGW-w64 cross build run
# under Wine; "fuzz" is clang with libFuzzer and the LLVM tools of the
# fuzzing campaign)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
pkgs=(cmake ninja-build g++ libgtest-dev)
if [ "${1:-}" = test ]; then
  pkgs+=(crashmail binkd faketime util-linux iproute2 mandoc groff-base)
elif [ "${1:-}" = deb ]; then
  pkgs+=(dpkg-dev lintian man-db)
elif [ "${1:-}" = fuzz ]; then
  pkgs=(cmake ninja-build clang libclang-rt-14-dev llvm-14)
elif [ "${1:-}" = win32 ]; then
  pkgs=(cmake ninja-build g++-mingw-w64-x86-64 wine wine64)
fi
binkd_was_missing=""
pkg_installed binkd || binkd_was_missing=yes
install_missing "${pkgs[@]}"
# The binkd package starts its mailer as a service listening on every
# address; the tests run their own binkd programs in a network namespace,
# so a service this script brought in is stopped and disabled again.
if [ -n "$binkd_was_missing" ] && pkg_installed binkd && [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now binkd.service >/dev/null 2>&1 || true
fi
