#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test:
# the main build, the engine's tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer and under ThreadSanitizer (the window's tests run
# in the main build only), a short fuzz run, the Windows build under Wine (its
# tests, the command-line program against the Linux one, the window driven as a
# user would, the installer) and the Debian package. Says how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang-format

parallel=$(nproc)

stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

# Every C++ file the repository holds, as .clang-format wants it.
check_format() {
  local files=()
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r -d '' file; do
      [ -f "$file" ] && files+=("$file")
    done < <(git ls-files -z -- '*.cpp' '*.h')
  else
    while IFS= read -r -d '' file; do
      files+=("$file")
    done < <(find . \( -path './build*' -o -path './.git' \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
  fi
  clang-format --dry-run --Werror "${files[@]}"
  echo "${#files[@]} files formatted"
}

main_build() {
  scripts/build.sh
  (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$parallel")
}

# The engine's tests (no window, no bench) in the folder DIR, built with the
# options that follow; KMV_CTEST_EXCLUDE: a pattern of tests left out.
sanitized_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKMV_BUILD_APP=OFF \
    -DKMV_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$parallel"
  (cd "$dir" && ctest --output-on-failure -j "$parallel" ${KMV_CTEST_EXCLUDE:+-E "$KMV_CTEST_EXCLUDE"})
}

total=$SECONDS
stage "format check" check_format
stage "build and tests" main_build
stage "AddressSanitizer and UndefinedBehaviorSanitizer" sanitized_build build-asan -DKMV_SANITIZE=ON
# Every test runs under it, the child processes of the command-line tests
# too; halt_on_error: a race ends the test that met it at once.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}
# Under it the differential test takes a tenth of its random logs, with their
# small batches and inline runs, and leaves the sample logs out: both run in
# full in the two builds before, and the slow reference would take most of
# the time here.
KMV_DIFFERENTIAL_SEEDS=${KMV_TSAN_DIFFERENTIAL_SEEDS:-300} \
  KMV_CTEST_EXCLUDE='^Differential\.SampleLogs' \
  stage "ThreadSanitizer" sanitized_build build-tsan -DKMV_TSAN=ON
stage "fuzzing" bash fuzz/run.sh 20
stage "Windows build and tests" bash scripts/test-windows.sh
stage "Windows artefacts" bash scripts/package-windows.sh --no-build
stage "Windows window and installer" bash scripts/test-win32-window.sh
stage "Debian package" bash scripts/check_package.sh
echo "== all stages: $((SECONDS - total)) s"
