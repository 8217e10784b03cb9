#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the debug build's unit, integration and
# end-to-end tests, the web interface's tests, all unit tests again under ASan+UBSan, the concurrency
# tests under TSan, a short fuzz run when clang is installed, and last the Windows build (MinGW-w64) with
# its test programs run under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# Tests whose names match this run again under ThreadSanitizer.
tsan_filter='Concurren|Runner|Queue|Scheduler|UpdateCheck|LockOrder|AppState|LogCapture|Dispatcher'

echo "== debug build"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
echo "== debug tests"
ctest --test-dir build/debug --output-on-failure -j "$jobs"

if [ -f ui/package.json ]; then
  echo "== web interface tests"
  (cd ui && npx vitest run)
fi

echo "== asan build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE e2e

echo "== tsan build and concurrency tests"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
# Newer kernels randomise the address space more than this TSan runtime allows; run without ASLR.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  setarch "$(uname -m)" -R ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R "$tsan_filter" --no-tests=ignore
echo "== fuzz run (page messages and command arguments)"
FUZZ_SECONDS=60 bash scripts/fuzz.sh
echo "== windows build and tests (MinGW-w64, under Wine)"
windows_start=$SECONDS
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --test-dir build/windows --output-on-failure -j "$jobs"
echo "== windows step: $((SECONDS - windows_start)) s"
echo "== all tests passed"
