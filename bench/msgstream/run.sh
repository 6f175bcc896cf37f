#!/usr/bin/env bash
# Builds the message-text benchmark (Google Benchmark) against a build
# directory's libraries and runs it.
# Usage: bench/msgstream/run.sh [BUILD_DIR] [benchmark options...]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
bench_setup "${1:-build}"
shift || true
bench_compile msgstream_bench -DNDEBUG -lbenchmark -pthread
"$work/msgstream_bench" "$@"
