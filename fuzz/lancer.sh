#!/usr/bin/env bash
# Builds every fuzz target of fuzz/ with clang into build-fuzz, then runs each in
# turn under libFuzzer: RUNS inputs (1 000 000 by default) or DUREE seconds
# (900 by default), whichever ends first, from its seeds, with a 2 GB memory
# ceiling and 10 s per input. A target that fails does not stop the next ones;
# the script fails if any did. Findings go to build-fuzz/plantages/<target>/.
# Usage: bash fuzz/lancer.sh [RUNS [TARGET…]]      (or: make fuzz RUNS=… DUREE=… CIBLES="…")
set -uo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-1000000}"
shift || true
DUREE="${DUREE:-900}"
BUILD=build-fuzz

# target | seeds | extra options
CIBLES=(
  "lecture_velinor|fuzz/corpus|-dict=fuzz/velinor.dict -max_len=65536"
  "conteneur_velinor|fuzz/corpus_conteneur|-max_len=65536"
  "png_rapide|fuzz/corpus_png|-max_len=4096"
  "entete_jpeg|fuzz/corpus_jpeg|-max_len=8192"
  "xcf_octets||-max_len=8192"
  "protection_office|fuzz/corpus_office|-max_len=16384"
  "couleur|fuzz/corpus_couleur|-max_len=65536"
)

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$BUILD" || exit 1
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=0"

echecs=()
for ligne in "${CIBLES[@]}"; do
  IFS='|' read -r nom graines options <<<"$ligne"
  if [ "$#" -gt 0 ] && [[ " $* " != *" $nom "* ]]; then
    continue
  fi
  echo "== fuzz_$nom : $RUNS entrées au plus, $DUREE s au plus"
  mkdir -p "$BUILD/corpus_$nom" "$BUILD/plantages/$nom"
  # shellcheck disable=SC2086
  if ! "./$BUILD/fuzz_$nom" "$BUILD/corpus_$nom" $graines $options \
      -runs="$RUNS" -max_total_time="$DUREE" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$BUILD/plantages/$nom/" -print_final_stats=1; then
    echecs+=("$nom")
  fi
done
if [ "${#echecs[@]}" -gt 0 ]; then
  echo "fuzz : échec de ${echecs[*]}" >&2
  exit 1
fi
