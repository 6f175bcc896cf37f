# Sourced by the bench/*/run.sh scripts: builds a benchmark's source against
# a build directory's libraries, in a scratch directory removed on exit.
#   bench_setup BUILD_DIR        builds mv_msgbase there; sets build and work
#   bench_compile NAME [flags]   compiles $here/NAME.cc into $work/NAME
# The sourcing script sets `here` to its own folder first.
set -euo pipefail
repo=$(cd "$here/../.." && pwd)

bench_setup() {
  build=$1
  case "$build" in /*) ;; *) build="$repo/$build" ;; esac
  cmake --build "$build" --target mv_msgbase >/dev/null
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

bench_compile() {
  local name=$1
  shift
  g++ -std=c++20 -O2 -I"$repo" -I"$build/generated" "$here/$name.cc" \
    "$build/libmv_msgbase.a" "$build/libmv_calendar.a" "$build/libmv_text.a" \
    "$build/libmv_platform.a" "$@" -o "$work/$name"
}
