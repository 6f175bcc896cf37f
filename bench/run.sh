#!/usr/bin/env bash
# Builds one of the message-base benchmarks against a build directory's
# libraries and runs it in a scratch directory removed on exit.
#
# Usage: bench/run.sh NAME [BUILD_DIR] [arguments...]   (BUILD_DIR default: build)
#   jam        the JAM posting benchmark; arguments: sizes (default 1000 10000 50000)
#   squish     the Squish posting benchmark; arguments: sizes (default 1000 10000 50000)
#   msgstream  the message-text benchmark (Google Benchmark); arguments: its options
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: bench/run.sh jam|squish|msgstream [BUILD_DIR] [arguments...]" >&2
  exit 2
fi
name=$1
shift
flags=()
case "$name" in
  jam | squish) ;;
  msgstream) flags=(-DNDEBUG -lbenchmark -pthread) ;;
  *)
    echo "bench/run.sh: no benchmark named $name (jam, squish, msgstream)" >&2
    exit 2
    ;;
esac
build=${1:-build}
shift || true
case "$build" in /*) ;; *) build="$repo/$build" ;; esac

cmake --build "$build" --target mv_msgbase >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$repo" -I"$build/generated" "$repo/bench/$name/${name}_bench.cc" \
  "$build/libmv_msgbase.a" "$build/libmv_text.a" "$build/libmv_platform.a" \
  "${flags[@]}" -o "$work/${name}_bench"
case "$name" in
  msgstream) "$work/${name}_bench" "$@" ;;
  *) "$work/${name}_bench" "$work" "$@" ;;
esac
