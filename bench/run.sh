#!/usr/bin/env bash
# Runs every benchmark script under bench/ and prints their figures.
# Usage: bench/run.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
export BUILD QT_QPA_PLATFORM=offscreen
found=0
for script in bench/*/bench_*.sh; do
  [ -e "$script" ] || continue
  found=1
  echo "== $script"
  bash "$script" "$BUILD"
done
[ "$found" = 1 ] || echo "Aucun banc d'essai."
