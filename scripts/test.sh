#!/usr/bin/env bash
# Builds everything twice (a normal build with warnings as errors, and one
# under AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test
# in both, the replay of the fuzzing corpora included; packages the normal
# build as a .deb and tests the package (scripts/test-deb.sh); then the
# Win32 suite under Wine, and every fuzzing harness for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
# The JAM programs of the interoperability tests (those tests skip without them).
bash scripts/jamtools.sh || echo "JAM tools could not be prepared; their tests will skip"
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DMORVELT_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --no-tests=error --timeout 300
}

echo "== normal build =="
run_suite build
# The Debian package of that build: lintian, install, a run, removal.
bash scripts/test-deb.sh build
echo "== sanitizer build (ASan + UBSan) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DMORVELT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# The Win32 programs, cross-built with MinGW-w64, and every test again on
# them under Wine.
bash scripts/test-win32.sh

# Last, a short run of every fuzzing harness (libFuzzer with ASan and UBSan,
# built with clang); the normal runs above already replayed their corpora.
echo "== fuzzing smoke run (${FUZZ_SECONDS:-20} s per harness) =="
bash scripts/deps.sh fuzz
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
