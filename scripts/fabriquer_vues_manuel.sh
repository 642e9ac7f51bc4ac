#!/usr/bin/env bash
# Remakes the screenshots of the user's manual, docs/manuel/images/, from the
# program's own windows, grabbed off screen with a scratch home folder (no one's
# settings show). Run it after changing a window the manual shows; the next build
# writes the manual again with them.
# Usage: scripts/fabriquer_vues_manuel.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
cmake --build "$BUILD" --target velinor_vues_manuel
# A fixed scratch home: its path shows in two of the windows.
maison=/tmp/velinor-manuel
rm -rf "$maison"
mkdir -p "$maison"
trap 'rm -rf "$maison"' EXIT
# An ordinary full-HD screen, so that no window is squeezed to fit it.
cat > "$maison/ecran.json" <<'JSON'
{"screens": [{"name": "ecran", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]}
JSON
HOME="$maison" TMPDIR="$maison" QT_QPA_PLATFORM="offscreen:configfile=$maison/ecran.json" \
  QT_LOGGING_RULES='qt.qpa.*=false' \
  "$BUILD/docs/manuel/velinor_vues_manuel" docs/manuel/images
ls -l docs/manuel/images
