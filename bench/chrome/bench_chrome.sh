#!/usr/bin/env bash
# Window frame: opening and closing the framed workshop with twenty photos,
# and a full repaint of the framed home window.
# Usage: bench/chrome/bench_chrome.sh <build-folder>
set -euo pipefail
BUILD="${1:-${BUILD:-build}}"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" "$BUILD/bench/chrome/bench_chrome"
