#!/usr/bin/env bash
# Cross-builds the Win32 programs (MORVELT.EXE, mvtlng.exe) and every test
# with MinGW-w64, then runs the tests on them under Wine.
#
# Usage: test-win32.sh [build directory]   (default build-win)
# JOBS sets the parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-win}
jobs=${JOBS:-$(nproc)}

bash scripts/deps.sh win32

wine64=/usr/lib/wine/wine64
mkdir -p "$dir"
export WINEPREFIX="$PWD/$dir/wineprefix"
export WINEDEBUG=-all
# No windows: the programs run on files and pipes only.
unset DISPLAY WAYLAND_DISPLAY
start=$(date +%s)

# The prefix is made once per build directory (no Mono or Gecko installers).
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== Wine: making the prefix $WINEPREFIX =="
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot --init </dev/null >/dev/null 2>&1 || true
  wineserver -w || true
fi

# One wine server for the whole run, and the Wine session (its services)
# started with standard streams on /dev/null, so that no service holds a
# test's pipe open.  Without them every test would pay for Wine's start.
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
"$wine64" cmd /c exit </dev/null >/dev/null 2>&1 || true

echo "== Win32 build (MinGW-w64) =="
cmake -S . -B "$dir" -G Ninja -DMORVELT_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$dir" -j"$jobs"

echo "== Win32 tests under Wine =="
# A failed test gets one more try: on a loaded machine a test has been seen
# to end at once, without any output, before its program ran.
ctest --test-dir "$dir" -j"$jobs" --output-on-failure --no-tests=error --timeout 300 \
  --repeat until-pass:2
echo "Win32 suite: $(($(date +%s) - start)) s"
