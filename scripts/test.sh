#!/usr/bin/env bash
# The test command, in two tiers; it says how long each stage took.
#   scripts/test.sh        installs what is missing, checks the formatting,
#                          builds build/ and runs every test of it: the
#                          engine's, the command-line program's, the
#                          differential test, the Qt window's (offscreen),
#                          the replay of the fuzz corpus and the report in
#                          headless Chromium (scripts/test-report.sh).
#   scripts/test.sh --all  then the engine's tests again under
#                          AddressSanitizer and UndefinedBehaviorSanitizer and
#                          under ThreadSanitizer, a short fuzz run, the
#                          Windows build under Wine (its tests, the
#                          command-line program against the Linux one), the
#                          Windows artefacts, the Windows window driven as a
#                          user would and the installer, and the Debian
#                          package made from build/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

all=0
case "${1:-}" in
  "") ;;
  --all) all=1 ;;
  *)
    echo "usage: scripts/test.sh [--all]" >&2
    exit 2
    ;;
esac

# ccache: a second run, or a fresh clone on the same machine, compiles little.
scripts/deps.sh clang-format ccache
kmv_ccache
parallel=$(nproc)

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

# Each stage that compares the sample logs says once when they are absent.
say_samples() {
  unset KMV_SAMPLES_MISSING_SAID
  kmv_samples >/dev/null
}

main_build() {
  say_samples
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

asan_build() {
  say_samples
  sanitized_build build-asan -DKMV_SANITIZE=ON
}

windows_tests() {
  say_samples
  bash scripts/test-windows.sh
}

# The report in headless Chromium; the full tier adds a sample log and a
# generated one.
report_in_browser() {
  if [ "$all" = 1 ]; then
    bash scripts/test-report.sh --all build
  else
    bash scripts/test-report.sh build
  fi
}

total=$SECONDS
kmv_stage "format check" check_format
kmv_stage "build and tests" main_build
kmv_stage "report in a browser" report_in_browser
if [ "$all" = 1 ]; then
  # The differential test's random logs: seeds 1 to 3000 in build/; the
  # sanitizer builds take the next ones, so that they add seeds.
  KMV_DIFFERENTIAL_SEEDS=${KMV_ASAN_DIFFERENTIAL_SEEDS:-3001-6000} \
    kmv_stage "AddressSanitizer and UndefinedBehaviorSanitizer" asan_build
  # Every test runs under it, the child processes of the command-line tests
  # too; halt_on_error: a race ends the test that met it at once.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}
  # Under it the differential test takes 300 random logs more, with their
  # small batches and inline runs, and leaves the sample logs out: they run
  # in the two builds before, and the slow reference would take most of the
  # time here.
  KMV_DIFFERENTIAL_SEEDS=${KMV_TSAN_DIFFERENTIAL_SEEDS:-6001-6300} \
    KMV_CTEST_EXCLUDE='^Differential\.SampleLogs' \
    kmv_stage "ThreadSanitizer" sanitized_build build-tsan -DKMV_TSAN=ON
  kmv_stage "fuzzing" bash fuzz/run.sh 20
  kmv_stage "Windows build and tests" windows_tests
  kmv_stage "Windows artefacts" bash scripts/package-windows.sh --no-build
  kmv_stage "Windows window and installer" bash scripts/test-win32-window.sh
  # build/ is a Release tree with the window: the package is made from it.
  KMV_PACKAGE_TREE=build kmv_stage "Debian package" bash scripts/check_package.sh
fi
echo "== all stages: $((SECONDS - total)) s"
