#!/usr/bin/env bash
# Builds the libFuzzer target with clang and fuzzes the open workflow's core.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60)
# Seeds are the small DEX fixtures (under 24 KB), small archives and resource tables; the working corpus
# stays in build-fuzz/.
# A finding is written to tests/fuzz/regressions/, which the test suite
# replays: commit it with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/deps.sh fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz --target corvane-fuzz
mkdir -p build-fuzz/corpus tests/fuzz/regressions
# Small inputs only: one of 100 KB takes as long as a hundred of 1 KB and
# finds no more; the large real files are read whole by the test suites.
find tests/fixtures -name '*.dex' -size -24k -exec cp -n {} build-fuzz/corpus/ \;
cp -n tests/fuzz/seeds/* build-fuzz/corpus/
find tests/fuzz/regressions -type f -size -32k -exec cp -n {} build-fuzz/corpus/ \;
find build-fuzz/corpus -type f -size +32k -delete
# Each input gets 30 seconds and 2.5 GiB at most; a real hang or leak exceeds both.
# The entropic schedule's bookkeeping took half the time of a run over the
# tens of thousands of features this target has: without it a minute runs
# about a third more inputs, and reaches more features.
# One process fuzzes the corpus: rereading its folder every second for what
# other processes found (-reload) only costs time.
set +e
build-fuzz/corvane-fuzz build-fuzz/corpus -max_total_time="$seconds" -max_len=32768 -timeout=30 -entropic=0 \
  -reload=0 -rss_limit_mb=2560 -artifact_prefix=tests/fuzz/regressions/ -print_final_stats=1 >build-fuzz/fuzz.log 2>&1
status=$?
set -e
grep -E "^(#[0-9]+.*(DONE|INITED)|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" \
  build-fuzz/fuzz.log || true
if [ "$status" -ne 0 ]; then
  echo "fuzzing found a problem (exit status $status); the input is in tests/fuzz/regressions/" >&2
  tail -n 40 build-fuzz/fuzz.log >&2
fi
exit "$status"
