#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests: first a short
# fuzzing burst of the file reader and listing writer, then every test in a
# Release build, then every test again with AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# Findings land in tests/fuzz/regressions, which the test suites replay.
scripts/fuzz.sh "${CORVANE_FUZZ_SECONDS:-60}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs")
