#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a short while (FUZZ_SECONDS, default 60).
# Skipped when clang is not installed. New inputs the run finds stay in build/fuzz/tests/fuzz-corpus.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed; skipping the fuzz run." >&2
  exit 0
fi
cmake --preset fuzz -DVANTORA_FUZZ_SECONDS="${FUZZ_SECONDS:-60}" >/dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-$(nproc)}"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/fuzz --output-on-failure -L fuzz
