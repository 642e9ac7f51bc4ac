#!/usr/bin/env bash
# Frame times of the workshop holding twenty 24-megapixel photos, and peak memory.
# Usage: bench/workshop/bench_atelier.sh <build-folder> [ajuste] [zoom-percent...]
#   BANC_PHOTOS_JPEG=sans|adobe: the photos as JPEG files through the loader, without or with an Adobe RGB profile.
set -euo pipefail
BUILD="${1:-${BUILD:-build}}"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" "$BUILD/bench/workshop/bench_atelier" "${@:2}"
