#!/usr/bin/env bash
# Builds the message-text benchmark (Google Benchmark) against a build
# directory's libraries and runs it.
# Usage: bench/msgstream/run.sh [BUILD_DIR] [benchmark options...]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-build}
shift || true
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
cmake --build "$build" --target mv_msgbase >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -DNDEBUG -I"$repo" -I"$build/generated" "$here/msgstream_bench.cc" \
  "$build/libmv_msgbase.a" "$build/libmv_calendar.a" "$build/libmv_text.a" \
  "$build/libmv_platform.a" -lbenchmark -pthread -o "$work/msgstream_bench"
"$work/msgstream_bench" "$@"
