#!/usr/bin/env bash
# Builds the fuzz targets with clang (into build-fuzz/), replays every kept
# finding in fuzz/regressions/, then fuzzes each target for SECONDS seconds
# (default 20). A crash, hang, leak or sanitizer report fails the script and
# leaves its input in fuzz/corpus-run/findings/.
# Usage: bash fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_records fuzz_fields fuzz_run)
fi

source scripts/lib.sh
scripts/deps.sh clang libclang-rt-14-dev
kmv_ccache
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKMV_BUILD_FUZZ=ON -DKMV_SANITIZE=ON -DKMV_BUILD_TESTS=OFF -DKMV_BUILD_APP=OFF \
  -DKMV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j 2 --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
mkdir -p fuzz/corpus-run/findings
shopt -s nullglob
regressions=()
for input in fuzz/regressions/*; do
  [[ $input == *.md ]] || regressions+=("$input")
done
for target in "${targets[@]}"; do
  bin=build-fuzz/$target
  if [ ${#regressions[@]} -gt 0 ]; then
    echo "== $target: replaying ${#regressions[@]} kept findings"
    "$bin" -timeout=30 -rss_limit_mb=2048 "${regressions[@]}" >fuzz/corpus-run/replay.log 2>&1 ||
      { tail -n 40 fuzz/corpus-run/replay.log >&2; exit 1; }
  fi
  echo "== $target: fuzzing for ${seconds}s"
  mkdir -p "fuzz/corpus-run/$target"
  # Each target writes its scratch files in a folder of its own process.
  log=fuzz/corpus-run/$target.log
  set +e
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict=fuzz/adif.dict -print_final_stats=1 \
    -artifact_prefix="fuzz/corpus-run/findings/$target-" \
    "fuzz/corpus-run/$target" fuzz/corpus >"$log" 2>&1
  status=$?
  set -e
  grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$log" || true
  if [ "$status" -ne 0 ]; then
    grep -E -A 30 'ERROR|runtime error|invariant broken' "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
    echo "fuzz: $target found a problem (exit $status); input saved in fuzz/corpus-run/findings/" >&2
    exit 1
  fi
done
