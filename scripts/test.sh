#!/usr/bin/env bash
# Builds everything and runs every test: C++ unit and bridge tests, browser
# tests, window tests (under Xvfb), then the C++ tests again under
# ASan+UBSan and the concurrency tests under TSan, and last the Windows build
# with its tests under Wine (scripts/windows.sh ci; OVK_WINDOWS=0 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
. scripts/ccache-env.sh

jobs=$(nproc)
if [ -f tests/browser/package.json ]; then
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
fi

echo "== build (warnings are errors) =="
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
echo "== tests =="
ctest --test-dir build/ci --output-on-failure -j "$jobs"

echo "== C++ tests under ASan+UBSan =="
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L unit

echo "== concurrency tests under TSan =="
# ovk_tsan_suite holds exactly the programs of the tests labelled tsan: both
# come from ovk_tsan_test (cmake/TsanSuite.cmake).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target ovk_tsan_suite
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L tsan

# The Windows build and its tests under Wine, compared with the Linux build
# above (ovk-admin's package, the Linux dev host). The entries not yet
# reliable under Wine (label windows_manual) stay out; `scripts/windows.sh
# test` runs them too.
if [ "${OVK_WINDOWS:-1}" != 0 ]; then
  echo "== Windows: the cross-compiled programs and their tests under Wine =="
  OVK_LINUX_BUILD=build/ci scripts/windows.sh ci
fi
