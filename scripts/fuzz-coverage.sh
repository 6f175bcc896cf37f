#!/usr/bin/env bash
# Line coverage of each harness's reader files by its corpus: the harnesses
# are built as replay programs with clang's source-based coverage in
# build-cov/ and fed the checked-in seeds (fuzz/corpus/<name>) and what the
# campaigns learned (build-fuzz/corpus/<name>, when present); llvm-cov then
# reports the lines of the files each harness is about.
#
# Usage: scripts/fuzz-coverage.sh [harness...]   (default every harness)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh fuzz
dir=$PWD/build-cov
# Each harness and the reader files it is about, from fuzz/harnesses.txt.
all=()
declare -A files=()
while read -r name readers; do
  all+=("$name")
  files[$name]=$readers
done < <(grep '^[a-z]' fuzz/harnesses.txt)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")

flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DMORVELT_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("replay_$h"); done
nice -n 10 cmake --build "$dir" -j"${JOBS:-2}" --target "${targets[@]}"

mkdir -p "$dir/profiles" "$dir/scratch"
for h in "${harnesses[@]}"; do
  rm -f "$dir/profiles/$h".*
  inputs=("$PWD/fuzz/corpus/$h")
  [ -d "$PWD/build-fuzz/corpus/$h" ] && inputs+=("$PWD/build-fuzz/corpus/$h")
  TMPDIR="$dir/scratch" LLVM_PROFILE_FILE="$dir/profiles/$h.profraw" \
    nice -n 10 "$dir/fuzz/replay_$h" "${inputs[@]}" >/dev/null 2>&1 || echo "$h: the replay failed"
  if [ ! -s "$dir/profiles/$h.profraw" ]; then echo "$h: no profile"; continue; fi
  llvm-profdata-14 merge -sparse "$dir/profiles/$h.profraw" -o "$dir/profiles/$h.profdata"
  srcs=()
  for f in ${files[$h]}; do srcs+=("$PWD/$f"); done
  echo "== $h ($(find "${inputs[@]}" -type f | wc -l) inputs)"
  llvm-cov-14 report "$dir/fuzz/replay_$h" -instr-profile="$dir/profiles/$h.profdata" "${srcs[@]}" |
    awk 'NR == 1 { print "file lines missed cover"; next } NF >= 10 && $1 !~ /^-/ { print $1, $8, $9, $10 }' |
    column -t
done
rm -rf "$dir/scratch"
