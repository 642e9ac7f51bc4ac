#!/usr/bin/env bash
# The layout file in figures, on the originals' bench's 200 photos of 12 megapixels:
#  - the Atelier's save of the loaded album (bench_velinor: load, save, reopen as
#    "Importer un velinor" does, with time, file size and peak memory of each step),
#    against `cp` of the same photos to the same folder;
#  - `velinor --exporter-velinor` from the files against `djpeg` of all of them, with
#    its peak memory; then `--exporter-pdf` of that album: every photo's bytes must be
#    found whole in the PDF;
#  - a 500-page PDF saved as a layout: the file against the PDF plus its thumbnails,
#    and its pages still vector once printed from the layout.
# Everything is written in a folder of its own under /tmp and removed.
# Usage: bench/velinor/bench_velinor.sh <build-folder>   (NOMBRE=200 photos by default)
set -euo pipefail
BUILD=$(cd "${1:-${BUILD:-build}}" && pwd)
BENCH="$BUILD/bench/velinor/bench_velinor"
VELINOR="$BUILD/src/velinor"
NOMBRE="${NOMBRE:-200}"
export PERF_DIR="${PERF_DIR:-/tmp/perf}"
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false"
ICI=$(cd "$(dirname "$0")" && pwd)
bash "$ICI/graines.sh"
bash "$ICI/../originaux/fabriquer_entrees.sh" "$NOMBRE" >&2
mapfile -t PHOTOS < <(ls "$PERF_DIR"/originaux/photos/photo_*.jpg | sort | head -n "$NOMBRE")
DOC500="$PERF_DIR/originaux/doc500.pdf"
TRAVAIL=$(mktemp -d /tmp/velinor_mise_en_page.XXXXXX)
trap 'rm -rf "$TRAVAIL"' EXIT
C="$TRAVAIL/chiffres.txt"
ms() { date +%s%3N; }
cat "${PHOTOS[@]}" >/dev/null  # every run starts from the page cache

mkdir "$TRAVAIL/copie"
t=$(ms); cp "${PHOTOS[@]}" "$TRAVAIL/copie/"; sync -f "$TRAVAIL"; echo "cp_ms $(( $(ms) - t ))" >>"$C"
rm -rf "$TRAVAIL/copie"
t=$(ms); for f in "${PHOTOS[@]}"; do djpeg -outfile /dev/null "$f"; done; echo "djpeg_ms $(( $(ms) - t ))" >>"$C"

"$BENCH" "$TRAVAIL" "${PHOTOS[@]}" 2>/dev/null >>"$C"

t=$(ms)
/usr/bin/time -f "exporter_velinor_pic_ko %M" -a -o "$C" \
  "$VELINOR" --exporter-velinor "$TRAVAIL/album.velinor" "${PHOTOS[@]}" 2>/dev/null
echo "exporter_velinor_ms $(( $(ms) - t ))" >>"$C"
"$VELINOR" --exporter-pdf "$TRAVAIL/album.pdf" "$TRAVAIL/album.velinor" 2>/dev/null
echo "album_octets $(stat -c %s "$TRAVAIL/album.velinor")" >>"$C"
python3 - "$TRAVAIL/album.pdf" "${PHOTOS[@]}" >>"$C" <<'PY'
import sys
pdf = open(sys.argv[1], 'rb').read()
print("photos_intactes_dans_le_pdf", sum(open(p, 'rb').read() in pdf for p in sys.argv[2:]))
PY

"$VELINOR" --exporter-velinor "$TRAVAIL/doc500.velinor" "$DOC500" 2>/dev/null
"$VELINOR" --exporter-pdf "$TRAVAIL/doc500_rouvert.pdf" "$TRAVAIL/doc500.velinor" 2>/dev/null
python3 - "$TRAVAIL/doc500.velinor" "$DOC500" >>"$C" <<'PY'
import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("doc500_vignettes_octets", sum(i.file_size for i in z.infolist() if i.filename.startswith("vignettes/")))
print("doc500_documents", sum(1 for i in z.infolist() if i.filename.startswith("documents/")))
print("doc500_velinor_octets", os.path.getsize(sys.argv[1]))
print("doc500_pdf_octets", os.path.getsize(sys.argv[2]))
PY
echo "doc500_pages_rouvertes $(qpdf --show-npages "$TRAVAIL/doc500_rouvert.pdf")" >>"$C"
echo "doc500_images_rouvertes $(pdfimages -list "$TRAVAIL/doc500_rouvert.pdf" | tail -n +3 | wc -l)" >>"$C"

python3 - "$C" <<'PY'
import sys
c = {}
for ligne in open(sys.argv[1]):
    cle, valeur = ligne.split()
    c[cle] = float(valeur)
Mo, Go = 1 << 20, 1 << 30
def verdict(ok): return "oui" if ok else "NON"
print(f"Album de {int(c['photos'])} photos ({c['photos_pixels'] / 1e6:.0f} Mpx, {c['photos_octets'] / Mo:.0f} Mo de JPEG)")
r = c['velinor_octets'] / c['photos_octets']
print(f"  fichier / photos                 {r:6.3f}   (≤ 1,02 : {verdict(r <= 1.02)})  {c['velinor_octets'] / Mo:.0f} Mo")
r = c['enregistrement_ms'] / c['cp_ms']
print(f"  enregistrement de l'Atelier / cp {r:6.2f}   (≤ 2 : {verdict(r <= 2)})  {c['enregistrement_ms'] / 1000:.2f} s contre {c['cp_ms'] / 1000:.2f} s")
print(f"    pic de l'enregistrement        {c['enregistrement_pic_octets'] / Mo:6.0f} Mo (≤ 1024 : {verdict(c['enregistrement_pic_octets'] <= Go)}, au-dessus de la mémoire d'avant)")
r = c['exporter_velinor_ms'] / c['djpeg_ms']
print(f"  --exporter-velinor / djpeg       {r:6.2f}   (≤ 0,5 : {verdict(r <= 0.5)})  {c['exporter_velinor_ms'] / 1000:.1f} s contre {c['djpeg_ms'] / 1000:.1f} s")
print(f"    pic de --exporter-velinor      {c['exporter_velinor_pic_ko'] / 1024:6.0f} Mo (≤ 1024 : {verdict(c['exporter_velinor_pic_ko'] <= 1 << 20)})")
r = c['ouverture_ms'] / c['chargement_ms']
print(f"  réouverture / ouverture des photos {r:4.2f}   (≤ 0,5 : {verdict(r <= 0.5)})  {c['ouverture_ms'] / 1000:.2f} s contre {c['chargement_ms'] / 1000:.2f} s, {int(c['elements_rouverts'])} éléments")
print(f"    pic de la réouverture          {c['ouverture_pic_octets'] / Mo:6.0f} Mo (≤ 1024 : {verdict(c['ouverture_pic_octets'] <= Go)}), gardés ensuite {c['ouverture_garde_octets'] / Mo:.0f} Mo")
print(f"  --exporter-pdf de l'album : {int(c['photos_intactes_dans_le_pdf'])} / {int(c['photos'])} photos aux octets identiques dans le PDF")
r = c['doc500_velinor_octets'] / (c['doc500_pdf_octets'] + c['doc500_vignettes_octets'])
print(f"PDF de 500 pages : fichier / (PDF + vignettes) {r:5.3f} (≤ 1,05 : {verdict(r <= 1.05)}), "
      f"{int(c['doc500_documents'])} document, {int(c['doc500_pages_rouvertes'])} pages imprimées, "
      f"{int(c['doc500_images_rouvertes'])} image (vectorielles : {verdict(c['doc500_images_rouvertes'] == 0)})")
PY
