#!/usr/bin/env bash
# Undo figures: snapshot and signature of 500 elements, one "Annuler" over fifty
# 24-megapixel photos, memory of 40 undo points.
# Usage: bench/workshop/bench_historique.sh <build-folder>
set -euo pipefail
BUILD="${1:-${BUILD:-build}}"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" "$BUILD/bench/workshop/bench_historique"
