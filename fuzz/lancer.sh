#!/usr/bin/env bash
# Fuzzes the layout-file reader: builds fuzz/ with clang into build-fuzz, then
# runs libFuzzer for RUNS inputs (1 000 000 by default) from the seeds in
# fuzz/corpus, with a 2 GB memory ceiling and 10 s per input.
# Usage: bash fuzz/lancer.sh [RUNS]      (or: make fuzz RUNS=…)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-1000000}"
BUILD=build-fuzz
cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD"
mkdir -p "$BUILD/corpus" "$BUILD/plantages"
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=0"
"./$BUILD/fuzz_lecture_velinor" "$BUILD/corpus" fuzz/corpus \
  -dict=fuzz/velinor.dict -runs="$RUNS" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
  -max_len=65536 -artifact_prefix="$BUILD/plantages/" -print_final_stats=1
