#!/usr/bin/env bash
# The largest layout the Atelier lets a user make, the originals' bench's 200 photos
# of 12 megapixels, saved from the Atelier and reopened as "Importer un velinor" does:
# time, file size and peak memory of each step (the file is written in a folder of
# its own under /tmp, about 4.5 GB, and removed).
# Usage: bench/velinor/bench_velinor.sh <build-folder>   (NOMBRE=200 photos by default)
set -euo pipefail
BUILD=$(cd "${1:-${BUILD:-build}}" && pwd)
BENCH="$BUILD/bench/velinor/bench_velinor"
NOMBRE="${NOMBRE:-200}"
export PERF_DIR="${PERF_DIR:-/tmp/perf}"
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false"
ICI=$(cd "$(dirname "$0")" && pwd)
bash "$ICI/../originaux/fabriquer_entrees.sh" "$NOMBRE" >&2
mapfile -t PHOTOS < <(ls "$PERF_DIR"/originaux/photos/photo_*.jpg | sort | head -n "$NOMBRE")
TRAVAIL=$(mktemp -d /tmp/velinor_mise_en_page.XXXXXX)
trap 'rm -rf "$TRAVAIL"' EXIT
"$BENCH" "$TRAVAIL" "${PHOTOS[@]}" 2>/dev/null > "$TRAVAIL/chiffres.txt"
python3 - "$TRAVAIL/chiffres.txt" <<'PY'
import sys
c = {}
for ligne in open(sys.argv[1]):
    cle, valeur = ligne.split()
    c[cle] = float(valeur)
Mo, Go = 1 << 20, 1 << 30
print(f"Mise en page de {int(c['photos'])} photos ({c['photos_pixels'] / 1e6:.0f} Mpx, "
      f"{c['photos_octets'] / Mo:.0f} Mo de JPEG, {c['photos_pixels'] * 4 / Go:.2f} Go décodées)")
print(f"  enregistrement            {c['enregistrement_ms'] / 1000:8.1f} s   fichier {c['velinor_octets'] / Go:.2f} Go")
print(f"  pic de l'enregistrement   {c['enregistrement_pic_octets'] / Mo:8.0f} Mo  (au-dessus de la mémoire d'avant)")
print(f"  ouverture                 {c['ouverture_ms'] / 1000:8.1f} s   dont lecture {c['lecture_ms'] / 1000:.1f} s, "
      f"{int(c['elements_rouverts'])} éléments rouverts")
print(f"  pic de l'ouverture        {c['ouverture_pic_octets'] / Mo:8.0f} Mo, gardés ensuite {c['ouverture_garde_octets'] / Mo:.0f} Mo")
PY
