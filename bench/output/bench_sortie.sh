#!/usr/bin/env bash
# The output paths against img2pdf and against Qt's own PNG at its default level,
# on the 20 shared photos (14 of 24 megapixels, 6 of 12):
#  - PDF: img2pdf, the printing alone from originals already loaded, the whole
#    command-line export; same rounds, ratios of medians, file sizes;
#  - .velinor: save time against Qt's PNG at the default level one photo after
#    another, the originals' PNG against Qt's at quality 85 (what earlier versions
#    wrote), open time, peak memory of save and open (separate processes) against
#    the images, and where the time of each stage goes.
# Usage: bench/output/bench_sortie.sh <build-folder>   (REPS=3 rounds by default)
set -euo pipefail
BUILD=$(cd "${1:-${BUILD:-build}}" && pwd)
BENCH="$BUILD/bench/output/bench_sortie"
VELINOR="$BUILD/src/velinor"
PEERS="${PEERS:-/work/shared/bench/peers.sh}"
export REPS="${REPS:-3}"
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false"
for outil in img2pdf identify qpdf /usr/bin/time; do
  command -v "$outil" >/dev/null || { echo "$outil manque (scripts/deps.sh)"; exit 1; }
done

PERF_DIR="${PERF_DIR:-/tmp/perf}"
PERF_DIR="$PERF_DIR" "$PEERS" inputs
# Our own results folder beside the shared inputs: another measure may be using the shared one.
TRAVAIL=$(mktemp -d /tmp/velinor_sortie.XXXXXX)
trap 'rm -rf "$TRAVAIL"' EXIT
mkdir "$TRAVAIL/perf"
for f in photos doc20.pdf doc200.pdf; do ln -s "$PERF_DIR/$f" "$TRAVAIL/perf/$f"; done
cp "$PERF_DIR"/.inputs-v* "$TRAVAIL/perf/"
PHOTOS=("$PERF_DIR"/photos/*.jpg)

echo "== PDF de ${#PHOTOS[@]} photos, $REPS tours"
PERF_DIR="$TRAVAIL/perf" "$PEERS" peers --only img2pdf-a4 \
  --with "velinor-pdf=$VELINOR --exporter-pdf \$OUT/photos.pdf photos/*.jpg && stat -c 'pdf_octets %s' \$OUT/photos.pdf" \
  --with "velinor-impression=$BENCH imprimer \$OUT/photos.pdf photos/*.jpg" \
  | grep -v '^  '
RESULTATS="$TRAVAIL/perf/results"
cp "$RESULTATS/runs.tsv" "$TRAVAIL/runs_photos.tsv"
cp "$RESULTATS/velinor-impression.log" "$RESULTATS/velinor-pdf.log" "$TRAVAIL/"

echo "== Document de 20 pages mis en page et exporté"
"$VELINOR" --exporter-pdf "$TRAVAIL/doc20_sortie.pdf" "$PERF_DIR/doc20.pdf"
qpdf --check "$TRAVAIL/doc20_sortie.pdf" > /dev/null
stat -c 'doc20_entree %s' "$PERF_DIR/doc20.pdf" > "$TRAVAIL/doc20.txt"
stat -c 'doc20_sortie %s' "$TRAVAIL/doc20_sortie.pdf" >> "$TRAVAIL/doc20.txt"

echo "== .velinor des mêmes photos"
VELINOR_FICHIER="$TRAVAIL/photos.velinor"
/usr/bin/time -v -o "$TRAVAIL/temps_enregistrer" "$BENCH" enregistrer "$VELINOR_FICHIER" "${PHOTOS[@]}" \
  > "$TRAVAIL/enregistrer.txt" 2>/dev/null
/usr/bin/time -v -o "$TRAVAIL/temps_ouvrir" "$BENCH" ouvrir "$VELINOR_FICHIER" > "$TRAVAIL/ouvrir.txt" 2>/dev/null
rm -f "$VELINOR_FICHIER"
# The default level is too slow to run on all 20: one photo of each size, then scaled by pixels.
TEMOINS=("$PERF_DIR/photos/photo01.jpg" "$PERF_DIR/photos/photo15.jpg")
"$BENCH" png "${TEMOINS[@]}" 2>/dev/null | tee "$TRAVAIL/png.txt"
identify -format '%w %h\n' "${PHOTOS[@]}" > "$TRAVAIL/tailles.txt"
"$BENCH" etapes "${TEMOINS[@]}" > "$TRAVAIL/etapes.txt" 2>/dev/null
"$BENCH" tailles "${PHOTOS[@]}" > "$TRAVAIL/png_tailles.txt" 2>/dev/null
# What this machine charges for memory never touched before, as much as the opened images.
"$BENCH" memoire "$(sed -n 's/^images_octets //p' "$TRAVAIL/ouvrir.txt" | cut -d. -f1)" > "$TRAVAIL/memoire.txt" 2>/dev/null

python3 - "$RESULTATS" "$TRAVAIL" <<'PY'
import sys, re, statistics as st, os
res, trav = sys.argv[1], sys.argv[2]

def cles(chemin):
    d = {}
    for ligne in open(chemin, errors="replace"):
        m = re.match(r"^(\w+) ([0-9.e+]+)$", ligne.strip())
        if m:
            d.setdefault(m.group(1), []).append(float(m.group(2)))
    return d

def time_v(chemin):
    t = open(chemin).read()
    kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", t).group(1))
    return kb * 1024

runs = {}
for ligne in open(os.path.join(trav, "runs_photos.tsv")):
    n, r, wall, usr, sys_, rss, size, rc = ligne.rstrip("\n").split("\t")
    if rc != "0":
        sys.exit(f"{n} a échoué au tour {r} (voir {res}/{n}.log)")
    runs.setdefault(n, []).append((float(wall), int(size), int(rss) * 1024))
med = lambda v: st.median(v)
i2p = med([w for w, _, _ in runs["img2pdf-a4"]])
i2p_taille = med([s for _, s, _ in runs["img2pdf-a4"]])
cli = med([w for w, _, _ in runs["velinor-pdf"]])
impr = cles(os.path.join(trav, "velinor-impression.log"))
impression = med(impr["impression_ms"]) / 1000
taille_pdf = med(cles(os.path.join(trav, "velinor-pdf.log"))["pdf_octets"])
taille_impr = med(impr["pdf_octets"])

def ligne(nom, valeur, objectif, ok):
    print(f"  {nom:52s} {valeur:>22s}   objectif {objectif:14s} {'tenu' if ok else 'MANQUÉ'}")

GO = 1e9
print(f"\nPDF (médianes de {len(runs['img2pdf-a4'])} tours, mêmes tours)")
print(f"  {'img2pdf --pagesize A4 --fit into':52s} {i2p:20.2f} s   (pic {max(r for *_, r in runs['img2pdf-a4']) / GO:.2f} Go)")
ligne("impression depuis les originaux chargés", f"{impression:.2f} s = {impression / i2p:.2f} x", "<= 0.5 x", impression / i2p <= 0.5)
ligne("export complet en ligne de commande", f"{cli:.2f} s = {cli / i2p:.2f} x", "<= 1.5 x", cli / i2p <= 1.5)
print("  " + f"{'   (pic mémoire de l’export complet)':52s}" + f" {max(r for *_, r in runs['velinor-pdf']) / GO:20.2f} Go")
ligne("taille du PDF (export complet)", f"{taille_pdf / 1e6:.1f} Mo = {taille_pdf / i2p_taille:.3f} x", "<= 1.01 x", taille_pdf / i2p_taille <= 1.01)
ligne("taille du PDF (impression seule)", f"{taille_impr / 1e6:.1f} Mo = {taille_impr / i2p_taille:.3f} x", "<= 1.01 x", taille_impr / i2p_taille <= 1.01)
print(f"  {'   (img2pdf)':52s} {i2p_taille / 1e6:18.1f} Mo")
doc = cles(os.path.join(trav, "doc20.txt"))
ligne("document texte de 20 pages exporté / entrée", f"{doc['doc20_sortie'][0] / 1e6:.2f} / {doc['doc20_entree'][0] / 1e6:.2f} Mo = {doc['doc20_sortie'][0] / doc['doc20_entree'][0]:.3f} x", "<= 1.2 x", doc['doc20_sortie'][0] <= 1.2 * doc['doc20_entree'][0])

enr, ouv = cles(os.path.join(trav, "enregistrer.txt")), cles(os.path.join(trav, "ouvrir.txt"))
images = enr["images_octets"][0]
t_enr = enr["enregistrement_ms"][0] / 1000
taille_vel = enr["velinor_octets"][0]
t_ouv = ouv["ouverture_ms"][0] / 1000
pic_enr, pic_ouv = time_v(os.path.join(trav, "temps_enregistrer")), time_v(os.path.join(trav, "temps_ouvrir"))
# png photoNN.jpg WxH qualite Q : écrit en T ms, N octets, relu en …
temoins = {}
for l in open(os.path.join(trav, "png.txt")):
    m = re.match(r"png (\S+) (\d+)x(\d+) qualite (-?\d+) : écrit en ([0-9.]+) ms, (\d+) octets", l)
    if m:
        px = int(m.group(2)) * int(m.group(3))
        temoins.setdefault(int(m.group(4)), []).append((px, float(m.group(5)) / 1000, int(m.group(6))))
pixels = sum(int(w) * int(h) for w, h in (l.split() for l in open(os.path.join(trav, "tailles.txt"))))
par_pixel = lambda q, k: sum(t[k] for t in temoins[q]) / sum(t[0] for t in temoins[q])
t_defaut = par_pixel(-1, 1) * pixels
tailles_png = cles(os.path.join(trav, "png_tailles.txt"))
png_qt85, png_nous = tailles_png["png_qt85_octets"][0], tailles_png["png_velinor_octets"][0]
# The file of earlier versions: the same, with Qt's PNG at quality 85 in Base64.
taille_avant = taille_vel + (png_qt85 - png_nous) * 4 / 3
et = cles(os.path.join(trav, "etapes.txt"))
memoire = cles(os.path.join(trav, "memoire.txt"))["memoire_neuve_ms"][0] / 1000
print(f"\n.velinor de {int(ouv['elements'][0])} photos ({images / GO:.2f} Go d'images décodées)")
print(f"  {'PNG niveau par défaut, une photo après l’autre':52s} {t_defaut:20.1f} s   (estimé : photo01 et photo15 mesurées, mises à l'échelle des {pixels / 1e6:.0f} Mpx)")
ligne("enregistrement (notre PNG en parallèle, en flux)", f"{t_enr:.1f} s = {t_defaut / t_enr:.2f} x plus vite", ">= 8 x", t_defaut / t_enr >= 8)
ligne("taille du fichier / celle des versions précédentes", f"{taille_vel / 1e6:.0f} / {taille_avant / 1e6:.0f} Mo = {taille_vel / taille_avant:.4f}", "<= 1", taille_vel <= taille_avant)
print(f"  {'   (PNG des originaux : nous / Qt qualité 85)':52s} {png_nous / 1e6:14.1f} / {png_qt85 / 1e6:.1f} Mo")
ligne("ouverture", f"{t_ouv:.1f} s", "<= 4 s", t_ouv <= 4)
print(f"  {'   (mémoire neuve de la taille des images, remplie)':52s} {memoire:20.1f} s   (coût de cette machine, compris dans l'ouverture)")
ligne("pic mémoire de l'enregistrement", f"{pic_enr / GO:.2f} Go = images + {(pic_enr - images) / GO:.2f}", "<= images+0.5", pic_enr - images <= 0.5 * GO)
ligne("pic mémoire de l'ouverture", f"{pic_ouv / GO:.2f} Go = images + {(pic_ouv - images) / GO:.2f}", "<= images+0.5", pic_ouv - images <= 0.5 * GO)
enc = et["png_ecriture_ms"][0] + et["base64_encodage_ms"][0]
dec = et["base64_decodage_ms"][0] + et["png_lecture_ms"][0]
part = lambda x, tout: f"{100 * x / tout:.0f} %"
print(f"\nOù va le temps, un fil, photo01 et photo15 ({enc / 1000:.2f} s à l'écriture, {dec / 1000:.2f} s à la lecture)")
print(f"  écriture : DEFLATE {part(et['deflate_ms'][0], enc)}, Base64 {part(et['base64_encodage_ms'][0], enc)}, reste (filtre, CRC, mémoire) {part(enc - et['deflate_ms'][0] - et['base64_encodage_ms'][0], enc)}")
print(f"  lecture  : DEFLATE {part(et['inflate_ms'][0], dec)}, Base64 {part(et['base64_decodage_ms'][0], dec)}, reste (défiltrage, pixels, mémoire) {part(dec - et['inflate_ms'][0] - et['base64_decodage_ms'][0], dec)}")
PY
