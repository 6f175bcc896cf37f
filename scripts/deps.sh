#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: deps.sh [test|deb|win32|fuzz]   ("test" adds the FidoNet programs
# the tests use and the manual page linter; "deb" what the Debian package
# test needs; "win32" is the set for the MinGW-w64 cross build run under
# Wine; "fuzz" is clang with libFuzzer and the LLVM tools of the fuzzing
# campaign)
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev)
if [ "${1:-}" = test ]; then
  pkgs+=(crashmail mandoc groff-base faketime)
elif [ "${1:-}" = deb ]; then
  pkgs+=(dpkg-dev lintian man-db)
elif [ "${1:-}" = fuzz ]; then
  pkgs=(cmake ninja-build clang libclang-rt-14-dev llvm-14)
elif [ "${1:-}" = win32 ]; then
  pkgs=(cmake ninja-build g++-mingw-w64-x86-64 wine wine64)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
