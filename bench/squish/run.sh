#!/usr/bin/env bash
# Builds the Squish posting benchmark against a build directory's libraries
# and runs it in a scratch directory.
# Usage: bench/squish/run.sh [BUILD_DIR] [sizes...]   (default: build, 1000 10000 50000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-build}
shift || true
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
cmake --build "$build" --target mv_msgbase >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$repo" -I"$build/generated" "$here/squish_bench.cc" \
  "$build/libmv_msgbase.a" "$build/libmv_calendar.a" "$build/libmv_text.a" \
  "$build/libmv_platform.a" -o "$work/squish_bench"
"$work/squish_bench" "$work" "$@"
