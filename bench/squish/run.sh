#!/usr/bin/env bash
# Builds the Squish posting benchmark against a build directory's libraries
# and runs it in a scratch directory.
# Usage: bench/squish/run.sh [BUILD_DIR] [sizes...]   (default: build, 1000 10000 50000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
bench_setup "${1:-build}"
shift || true
bench_compile squish_bench
"$work/squish_bench" "$work" "$@"
