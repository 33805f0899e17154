#!/usr/bin/env bash
# Builds everything and runs every test: C++ unit and bridge tests, browser
# tests, window tests (under Xvfb), then the C++ tests again under
# ASan+UBSan and the concurrency tests under TSan, and last the Windows build
# with its tests under Wine (scripts/windows.sh test; OVK_WINDOWS=0 leaves it
# out). Each stage prints its time at its end, and the run ends with every
# stage's time and every skipped test with why; with OVK_FAIL_ON_SKIP=1
# (.ci/run) a skip fails the run (scripts/stages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stages.sh
ovk_stage "set-up: packages and node modules"
scripts/deps.sh test
. scripts/ccache-env.sh

jobs=$(nproc)
if [ -f tests/browser/package.json ]; then
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
fi

ovk_stage "build (warnings are errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ovk_stage "tests"
ovk_ctest build/ci --output-on-failure -j "$jobs"

# The sanitizer passes build only the programs of the entries they run
# (ovk_unit_suite, cmake/UnitSuite.cmake; ovk_tsan_suite): the bridge and
# admin test programs, ovk-admin and the benchmarks are built and run once,
# above.
ovk_stage "build under ASan+UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target ovk_unit_suite
ovk_stage "C++ tests under ASan+UBSan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ovk_ctest build/asan --output-on-failure -j "$jobs" -L unit

# ovk_tsan_suite holds exactly the programs of the tests labelled tsan: both
# come from ovk_tsan_test (cmake/TsanSuite.cmake).
ovk_stage "build under TSan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target ovk_tsan_suite
ovk_stage "concurrency tests under TSan"
TSAN_OPTIONS=halt_on_error=1 ovk_ctest build/tsan --output-on-failure -j "$jobs" -L tsan
ovk_stage

# The Windows build and its tests under Wine, compared with the Linux build
# above (ovk-admin's package, the Linux dev host).
status=0
if [ "${OVK_WINDOWS:-1}" != 0 ]; then
  OVK_LINUX_BUILD=build/ci scripts/windows.sh test || status=$?
fi
ovk_summary || status=1
exit "$status"
