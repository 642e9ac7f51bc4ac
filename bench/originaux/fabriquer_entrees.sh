#!/usr/bin/env bash
# Makes, once, the inputs of bench_originaux.sh in $PERF_DIR/originaux:
#   photos/photo_001.jpg … photo_NNN.jpg  distinct 12-megapixel JPEGs (4000 × 3000 or
#       3000 × 4000, quality 90, 4:2:0), each a different scale, crop, mirror or turn of
#       one of the twenty shared photos, so that no two files share their pixels or bytes;
#   doc500.pdf  500 A4 pages: the shared 200-page document twice, then its first 100 pages.
# Kept while their MD5 stamp checks; a missing or altered file is made again.
# Usage: bench/originaux/fabriquer_entrees.sh [nombre de photos, 500 par défaut]
set -euo pipefail
NOMBRE="${1:-500}"
PERF_DIR="${PERF_DIR:-/tmp/perf}"
PEERS="${PEERS:-/work/shared/bench/peers.sh}"
DOSSIER="$PERF_DIR/originaux"
RECETTE=v2
TAMPON="$DOSSIER/empreintes-$RECETTE.md5"

for outil in djpeg cjpeg jpegtran identify qpdf md5sum; do
  command -v "$outil" >/dev/null || { echo "$outil manque (scripts/deps.sh)" >&2; exit 1; }
done
if ! compgen -G "$PERF_DIR/photos/photo*.jpg" >/dev/null || [[ ! -f $PERF_DIR/doc200.pdf ]]; then
  [[ -x $PEERS ]] || { echo "entrées partagées absentes de $PERF_DIR et $PEERS introuvable" >&2; exit 1; }
  (cd "$(dirname "$PEERS")" && PERF_DIR="$PERF_DIR" "$PEERS" inputs)
fi
mkdir -p "$DOSSIER/photos"

# Drops every file whose stamp line no longer checks; the rest is kept.
if [[ -f $TAMPON ]]; then
  (cd "$DOSSIER" && { md5sum -c "$TAMPON" 2>/dev/null || true; } | awk -F': ' '$2 != "OK" {print $1}' \
     | xargs -r rm -f)
fi

mapfile -t SOURCES < <(ls "$PERF_DIR"/photos/photo*.jpg | sort)
(( ${#SOURCES[@]} > 0 )) || { echo "aucune photo dans $PERF_DIR/photos" >&2; exit 1; }

# One photo: index i (1-based) takes source (i-1) mod S and variant v = (i-1) div S.
# The source is decoded scaled by M/8 (M from the smallest that covers 4000 × 3000, plus
# v mod 5), encoded again, cropped to exactly 12 megapixels at a place set by v div 5, which
# also sets its mirror and turn: no two (source, variant) pairs give the same pixels.
# Only libjpeg's tools: ImageMagick takes seconds a photo on 24-megapixel sources.
fabriquer() {
  local i=$1 cible src v w h tw th m0 m sw sh x y k
  cible=$(printf '%s/photos/photo_%03d.jpg' "$DOSSIER" "$i")
  [[ -s $cible ]] && return 0
  src=${SOURCES[$(( (i - 1) % ${#SOURCES[@]} ))]}
  v=$(( (i - 1) / ${#SOURCES[@]} ))
  read -r w h < <(identify -format '%w %h\n' "$src" | head -1)
  if (( h > w )); then tw=3000; th=4000; else tw=4000; th=3000; fi
  for ((m0 = 1; m0 < 16; m0++)); do
    (( w * m0 >= tw * 8 && h * m0 >= th * 8 )) && break
  done
  m=$(( m0 + v % 5 )); (( m > 16 )) && m=16
  sw=$(( w * m / 8 )); sh=$(( h * m / 8 ))
  k=$(( (v / 5) % 5 ))
  local ax=(0 4 2 1 3) ay=(2 0 4 3 1)
  x=$(( (sw - tw) * ax[k] / 4 / 16 * 16 )); y=$(( (sh - th) * ay[k] / 4 / 16 * 16 ))
  local transformations=(":" "jpegtran -flip horizontal" "jpegtran -flip vertical" "jpegtran -rotate 180" "jpegtran -rotate 90")
  djpeg -scale "$m/8" -pnm "$src" | cjpeg -quality 90 -sample 2x2 \
    | jpegtran -crop "${tw}x${th}+${x}+${y}" \
    | if (( k == 0 )); then cat; else ${transformations[k]}; fi > "$cible.part.jpg"
  mv "$cible.part.jpg" "$cible"
}
export -f fabriquer
export DOSSIER
export SOURCES_LISTE="${SOURCES[*]}"

debut=$(date +%s)
faites=0
for ((i = 1; i <= NOMBRE; i++)); do
  [[ -s $(printf '%s/photos/photo_%03d.jpg' "$DOSSIER" "$i") ]] || faites=$((faites + 1))
done
if (( faites > 0 )); then
  echo "fabrication de $faites photos de 12 Mpx dans $DOSSIER/photos (2 à la fois)…"
  seq 1 "$NOMBRE" | xargs -P 2 -I{} bash -c 'set -euo pipefail; SOURCES=($SOURCES_LISTE); fabriquer {}'
fi
if [[ ! -s $DOSSIER/doc500.pdf ]]; then
  qpdf --empty --pages "$PERF_DIR/doc200.pdf" "$PERF_DIR/doc200.pdf" "$PERF_DIR/doc200.pdf" 1-100 \
    -- "$DOSSIER/doc500.pdf.part"
  mv "$DOSSIER/doc500.pdf.part" "$DOSSIER/doc500.pdf"
  faites=$((faites + 1))
fi
if (( faites > 0 )) || [[ ! -f $TAMPON ]]; then
  (cd "$DOSSIER" && ls photos/photo_*.jpg | sort | xargs md5sum > "$TAMPON.part" \
    && md5sum doc500.pdf >> "$TAMPON.part" && mv "$TAMPON.part" "$TAMPON")
  echo "entrées faites en $(( $(date +%s) - debut )) s : $(du -sh "$DOSSIER" | cut -f1)"
fi
# Distinct content: no two photos may share their bytes.
doublons=$(awk '/photos\//{print $1}' "$TAMPON" | sort | uniq -d | wc -l)
(( doublons == 0 )) || { echo "$doublons photos en double" >&2; exit 1; }
