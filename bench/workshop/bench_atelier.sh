#!/usr/bin/env bash
# Frame times of the workshop holding twenty 24-megapixel photos, and peak memory.
# Usage: bench/workshop/bench_atelier.sh <build-folder> [ajuste] [zoom-percent...]
set -euo pipefail
BUILD="${1:-${BUILD:-build}}"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" "$BUILD/bench/workshop/bench_atelier" "${@:2}"
