#!/usr/bin/env bash
# Colour profiles in figures: each fixture's colour in Velinor's PDF and exported
# page (and in img2pdf's PDF) against ImageMagick's conversion, then loading N
# 12-megapixel photos with an Adobe RGB profile against the same without.
# Usage: bench/originaux/bench_couleurs.sh <build-folder>   (BANC_PHOTOS_COULEUR=200, REPS=3)
set -euo pipefail
BUILD="$(cd "${1:-${BUILD:-build}}" && pwd)"
for outil in convert img2pdf; do
  command -v "$outil" >/dev/null || { echo "$outil manque (scripts/deps.sh)" >&2; exit 1; }
done
[[ -x $BUILD/bench/originaux/bench_couleurs && -x $BUILD/src/velinor ]] \
  || { echo "construire d'abord : velinor bench_couleurs" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" \
  "$BUILD/bench/originaux/bench_couleurs" "$BUILD/src/velinor" "${BANC_PHOTOS_COULEUR:-200}" "${REPS:-3}"
