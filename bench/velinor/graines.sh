#!/usr/bin/env bash
# Seeds for bench/originaux/fabriquer_entrees.sh when the shared ones are absent:
# twenty 24-megapixel photo-like JPEGs in $PERF_DIR/photos (plasma, enlarged, grain)
# and a 200-page document $PERF_DIR/doc200.pdf (text and shapes, vector), made once.
set -euo pipefail
PERF_DIR="${PERF_DIR:-/tmp/perf}"
mkdir -p "$PERF_DIR/photos"
if ! compgen -G "$PERF_DIR/photos/photo*.jpg" >/dev/null; then
  echo "fabrication de 20 photos de départ dans $PERF_DIR/photos…" >&2
  seq 1 20 | xargs -P 2 -I{} bash -c '
    c=$(printf "%s/photos/photo_graine_%02d.jpg" "$0" {})
    convert -seed {} -size 1500x1000 plasma:fractal -resize 6000x4000! -attenuate 0.6 +noise Gaussian \
      -quality 92 -sampling-factor 2x2 "$c.part.jpg" && mv "$c.part.jpg" "$c"' "$PERF_DIR"
fi
if [[ ! -s $PERF_DIR/doc200.pdf ]]; then
  gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -o "$PERF_DIR/doc200.pdf.part" -c '
    /Helvetica findfont 18 scalefont setfont
    1 1 200 { /n exch def
      72 760 moveto (Document de banc, page ) show n 10 string cvs show
      0 1 30 { /l exch def 72 720 l 20 mul sub moveto (Ligne ) show l 10 string cvs show
               ( du texte de la page, en vecteurs.) show } for
      0.2 0.4 0.8 setrgbcolor 300 100 n 2 mul 100 add 80 rectfill 0 setgray showpage } for'
  mv "$PERF_DIR/doc200.pdf.part" "$PERF_DIR/doc200.pdf"
fi
