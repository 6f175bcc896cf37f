#!/usr/bin/env bash
# Runs every fuzzing harness (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang in build-fuzz/) for a number
# of seconds each, two at a time, at low priority.
#
# Usage: scripts/fuzz.sh [seconds per harness] [harness...]
#   default 180 seconds, every harness.  JOBS (default 2) harnesses run at
#   once.  Each starts from its seed corpus fuzz/corpus/<name> and keeps
#   what it learns in build-fuzz/corpus/<name>; a finding is written to
#   build-fuzz/findings/<name>/ and makes the script fail.  The summary of
#   each run (executions, coverage, findings) is in build-fuzz/logs/<name>.log.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
shift || true
mapfile -t all < <(awk '/^[a-z]/ { print $1 }' fuzz/harnesses.txt)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")
jobs=${JOBS:-2}
# Absolute paths: the harnesses work in directories of their own.
dir=$PWD/build-fuzz

# Warnings as errors is the rule of the g++ builds; clang warns about other things.
cmake -S . -B $dir -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVELT_FUZZ=ON -DMORVELT_TESTS=OFF -DMORVELT_WERROR=OFF >/dev/null || exit 1
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
nice -n 10 cmake --build $dir -j"$jobs" --target "${targets[@]}" || exit 1

mkdir -p $dir/logs
# The harnesses make their scratch directories under TMPDIR: in memory when
# the system has /dev/shm (SORT flushes every base it writes to disk).
scratch=$(mktemp -d /dev/shm/morvelt-fuzz.XXXXXX 2>/dev/null || mktemp -d "$dir/scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
run_one() {
  local h=$1
  mkdir -p $dir/corpus/$h $dir/findings/$h
  TMPDIR=$scratch \
  ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice -n 10 $dir/fuzz/fuzz_$h -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=8192 -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix=$dir/findings/$h/ $dir/corpus/$h $PWD/fuzz/corpus/$h >$dir/logs/$h.log 2>&1
  local rc=$?
  local execs cov
  execs=$(grep -a '^stat::number_of_executed_units' $dir/logs/$h.log | awk '{print $2}')
  [ -z "$execs" ] && execs=$(grep -a -o '^#[0-9]*' $dir/logs/$h.log | tail -1 | tr -d '#')
  cov=$(grep -a -o 'cov: [0-9]*' $dir/logs/$h.log | tail -1)
  if [ $rc -eq 0 ]; then
    echo "$h: ${execs:-?} executions, $cov, no finding"
  else
    echo "$h: FINDING (exit $rc) after ${execs:-?} executions; see $dir/logs/$h.log and $dir/findings/$h/"
    grep -a -m3 '\*\*\* finding\|ERROR: \|SUMMARY' $dir/logs/$h.log | sed 's/^/    /'
  fi
  return $rc
}

failed=0
pids=()
names=()
for h in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$h" &
  pids+=($!)
  names+=("$h")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
done
exit $failed
