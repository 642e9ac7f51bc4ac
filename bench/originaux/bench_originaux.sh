#!/usr/bin/env bash
# Originals in memory, measured from outside the program: each run is a fresh
# process, its peak resident memory taken by the kernel.
#  1. N distinct 12-megapixel JPEGs (200 by default) opened in the Atelier: time from
#     start to the Atelier shown, and peak, against djpeg decoding the same files whole
#     one after another, in the same rounds; then M photos (500) for their peak.
#  2. A 500-page PDF opened in the Atelier against pdftoppm rasterising it at the
#     resolution the program gives such a document (96 dpi), in the same rounds.
#  3. velinor --exporter-pdf of the N photos: peak, and whether their JPEG bytes went in.
#  4. Zoom with the N photos in the Atelier: how soon one photo shows its full detail,
#     frame times fitted and at each zoom, longest hold of the event loop.
# A run whose resident memory passes PLAFOND_GO (by default the smaller of 14 GB and
# the available memory less 4 GB) is killed and reported as such.
# Usage: bench/originaux/bench_originaux.sh <build-folder>
#   REPS=3 rounds; BANC_PHOTOS=200, BANC_PHOTOS_MAX=500; BANC_PARTIES="atelier grand pdf export zoom";
#   PERF_DIR=/tmp/perf (inputs made once in $PERF_DIR/originaux by fabriquer_entrees.sh).
set -euo pipefail
ICI="$(cd "$(dirname "$0")" && pwd)"
BUILD="$(cd "${1:-${BUILD:-build}}" && pwd)"
BENCH="$BUILD/bench/originaux/bench_originaux"
VELINOR="$BUILD/src/velinor"
REPS="${REPS:-3}"
N="${BANC_PHOTOS:-200}"
M="${BANC_PHOTOS_MAX:-500}"
PARTIES=" ${BANC_PARTIES:-atelier grand pdf export zoom} "
PDF_DPI="${PDF_DPI:-96}"
PERF_DIR="${PERF_DIR:-/tmp/perf}"
export PERF_DIR QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false"
for outil in djpeg pdftoppm pdfimages pgrep python3 /usr/bin/time; do
  command -v "$outil" >/dev/null || { echo "$outil manque (scripts/deps.sh)" >&2; exit 1; }
done
[[ -x $BENCH && -x $VELINOR ]] || { echo "construire d'abord : velinor bench_originaux" >&2; exit 1; }

disponible_ko=$(awk '/^MemAvailable/{print $2}' /proc/meminfo)
if [[ -z ${PLAFOND_GO:-} ]]; then
  PLAFOND_GO=$(( disponible_ko / 1048576 - 4 ))
  (( PLAFOND_GO > 14 )) && PLAFOND_GO=14
  (( PLAFOND_GO < 2 )) && PLAFOND_GO=2
fi
PLAFOND_KO=$(( PLAFOND_GO * 1048576 ))
echo "machine : $(nproc) cœurs, charge $(cut -d' ' -f1-3 /proc/loadavg), $(( disponible_ko / 1048576 )) Go disponibles ; plafond par exécution $PLAFOND_GO Go"

max=$(( N > M ? N : M ))
debut=$(date +%s)
"$ICI/fabriquer_entrees.sh" "$max"
echo "entrées prêtes en $(( $(date +%s) - debut )) s"
ENTREES="$PERF_DIR/originaux"
mapfile -t PHOTOS < <(ls "$ENTREES"/photos/photo_*.jpg | sort)
PHOTOS_N=("${PHOTOS[@]:0:N}")
PHOTOS_M=("${PHOTOS[@]:0:M}")
DOC="$ENTREES/doc500.pdf"
PAGES=$(pdfinfo "$DOC" | awk '/^Pages:/{print $2}')

TRAVAIL=$(mktemp -d /tmp/velinor_originaux.XXXXXX)
trap 'rm -rf "$TRAVAIL"' EXIT
# The program's settings, caches and scratch files of its own, fresh for every run.
preparer_maison() {
  rm -rf "$TRAVAIL/maison"; mkdir -p "$TRAVAIL/maison/tmp" "$TRAVAIL/maison/run"
  chmod 700 "$TRAVAIL/maison/run"
  export HOME="$TRAVAIL/maison" XDG_CONFIG_HOME="$TRAVAIL/maison/.config" \
         XDG_CACHE_HOME="$TRAVAIL/maison/.cache" XDG_RUNTIME_DIR="$TRAVAIL/maison/run" \
         TMPDIR="$TRAVAIL/maison/tmp"
}

# One run: `executer SORTIE COMMANDE…` writes the command's standard output in SORTIE
# and prints "secondes pic-ko état" (état: ok, tue when it passed the ceiling, or its code).
executer() {
  local sortie=$1; shift
  local tf="$TRAVAIL/time.txt" tue=0 cpid="" rss rc=0
  preparer_maison
  /usr/bin/time -f '%e %M' -o "$tf" "$@" >"$sortie" 2>>"$TRAVAIL/erreurs.txt" &
  local tpid=$!
  while kill -0 "$tpid" 2>/dev/null; do
    [[ -n $cpid ]] || cpid=$(pgrep -P "$tpid" | head -1 || true)
    if [[ -n $cpid ]]; then
      rss=$(awk '/^VmRSS/{print $2}' "/proc/$cpid/status" 2>/dev/null || true)
      if (( ${rss:-0} > PLAFOND_KO )); then kill -9 "$cpid" 2>/dev/null || true; tue=1; fi
    fi
    sleep 0.1
  done
  wait "$tpid" || rc=$?
  local etat=ok
  (( rc == 0 )) || etat="code$rc"
  (( tue == 0 )) || etat=tue
  echo "$(tail -1 "$tf") $etat"
}

# The Atelier opened on FILES: prints "secondes pic-ko état" where time and peak are
# the program's own at the Atelier shown (the process's when it did not get there).
atelier() {
  local elements=$1; shift
  local sortie="$TRAVAIL/atelier.txt" s kb etat
  read -r s kb etat < <(BANC_ELEMENTS=$elements executer "$sortie" "$BENCH" "$@")
  if [[ $etat == ok ]] && grep -q '^atelier ' "$sortie"; then
    read -r _ _ s kb < <(grep '^atelier ' "$sortie")
  fi
  echo "$s $kb $etat"
}

declare -A TEMPS MEMOIRE ETATS
noter() { TEMPS[$1]+="$2 "; MEMOIRE[$1]+="$3 "; ETATS[$1]+="$4 "; }

JOBS=()
[[ $PARTIES == *" atelier "* ]] && JOBS+=(atelier djpeg)
[[ $PARTIES == *" pdf "* ]] && JOBS+=(atelier_pdf pdftoppm)
lancer() {
  case $1 in
    atelier)     atelier "$N" "${PHOTOS_N[@]}" ;;
    djpeg)       executer /dev/null bash -c 'for f; do djpeg -outfile /dev/null "$f"; done' _ "${PHOTOS_N[@]}" ;;
    atelier_pdf) atelier "$PAGES" "$DOC" ;;
    pdftoppm)    rm -rf "$TRAVAIL/ppm"; mkdir -p "$TRAVAIL/ppm"
                 executer /dev/null pdftoppm -r "$PDF_DPI" "$DOC" "$TRAVAIL/ppm/p"
                 rm -rf "$TRAVAIL/ppm" ;;
  esac
}
if (( ${#JOBS[@]} > 0 )); then
  for ((r = 0; r < REPS; r++)); do
    n=${#JOBS[@]}
    for ((k = 0; k < n; k++)); do
      job=${JOBS[(k + r) % n]}
      read -r s kb etat < <(lancer "$job")
      echo "  tour $((r + 1)) $job : $s s, $(( kb / 1024 )) Mo, $etat"
      noter "$job" "$s" "$kb" "$etat"
    done
  done
fi

if [[ $PARTIES == *" grand "* ]]; then
  read -r s kb etat < <(atelier "$M" "${PHOTOS_M[@]}")
  echo "  atelier de $M photos : $s s, $(( kb / 1024 )) Mo, $etat"
  noter grand "$s" "$kb" "$etat"
fi

EXPORT_JPEG=""
if [[ $PARTIES == *" export "* ]]; then
  read -r s kb etat < <(executer /dev/null "$VELINOR" --exporter-pdf "$TRAVAIL/export.pdf" -- "${PHOTOS_N[@]}")
  echo "  export de $N photos : $s s, $(( kb / 1024 )) Mo, $etat"
  noter export "$s" "$kb" "$etat"
  if [[ $etat == ok && -s $TRAVAIL/export.pdf ]]; then
    dct=$(pdfimages -list "$TRAVAIL/export.pdf" | awk 'NR > 2 && $3 == "image" && $9 == "jpeg"' | wc -l)
    images=$(pdfimages -list "$TRAVAIL/export.pdf" | awk 'NR > 2 && $3 == "image"' | wc -l)
    # The first, middle and last photo's file, byte for byte, inside the PDF.
    tels_quels=$(python3 - "$TRAVAIL/export.pdf" "${PHOTOS_N[0]}" "${PHOTOS_N[N / 2]}" "${PHOTOS_N[N - 1]}" <<'PY'
import mmap, sys
with open(sys.argv[1], "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as pdf:
    print(sum(pdf.find(open(p, "rb").read()) >= 0 for p in sys.argv[2:]))
PY
)
    EXPORT_JPEG="$dct images DCTDecode sur $images ; octets des photos 1, $((N / 2 + 1)) et $N retrouvés tels quels : $tels_quels / 3 ; PDF de $(du -m "$TRAVAIL/export.pdf" | cut -f1) Mo pour $(du -cm "${PHOTOS_N[@]}" | tail -1 | cut -f1) Mo de photos"
  fi
  rm -f "$TRAVAIL/export.pdf"
fi

ZOOM="$TRAVAIL/zoom.txt"
: > "$ZOOM"
if [[ $PARTIES == *" zoom "* ]]; then
  read -r s kb etat < <(BANC_ZOOM=1 BANC_ELEMENTS=$N executer "$ZOOM" "$BENCH" "${PHOTOS_N[@]}")
  echo "  zoom avec $N photos : $etat"
  [[ $etat == ok ]] || echo "zoom_echec $etat" >> "$ZOOM"
fi

python3 - "$REPS" "$N" "$M" "$PAGES" "$PDF_DPI" "$PLAFOND_GO" "$ZOOM" "$EXPORT_JPEG" <<PY
import statistics as st, sys
reps, n, m, pages, dpi, plafond, zoom, export_jpeg = sys.argv[1:9]
temps = {k: list(map(float, v.split())) for k, v in {$(for k in "${!TEMPS[@]}"; do printf '"%s": "%s", ' "$k" "${TEMPS[$k]}"; done)}.items()}
memoire = {k: list(map(int, v.split())) for k, v in {$(for k in "${!MEMOIRE[@]}"; do printf '"%s": "%s", ' "$k" "${MEMOIRE[$k]}"; done)}.items()}
etats = {k: v.split() for k, v in {$(for k in "${!ETATS[@]}"; do printf '"%s": "%s", ' "$k" "${ETATS[$k]}"; done)}.items()}
def go(kb): return kb / 1048576
def pic(job):
    e = etats[job]
    if "tue" in e:
        return f"au-delà de {plafond} Go (arrêté au plafond)"
    if any(x != "ok" for x in e):
        return f"échec ({' '.join(e)})"
    return f"{go(max(memoire[job])):.2f} Go"
def mediane(job):
    ok = [t for t, e in zip(temps[job], etats[job]) if e == "ok"]
    return st.median(ok) if ok else None
def ligne(nom, job):
    t = mediane(job)
    v = temps[job]
    ts = f"{t:7.2f} s (min {min(v):.2f}, max {max(v):.2f})" if t is not None else "   non arrivé"
    print(f"  {nom:44s} {ts}  pic {pic(job)}")
def rapport(a, b, objectif, texte):
    ta, tb = mediane(a), mediane(b)
    if ta is None or tb is None:
        print(f"  rapport {texte} : non mesuré (exécution arrêtée ou en échec)")
    else:
        print(f"  rapport {texte} : {ta / tb:.2f} (objectif <= {objectif})")
print(f"médianes sur {reps} tours (temps jusqu'à l'Atelier affiché ; pic de mémoire résidente) :")
if "atelier" in temps:
    ligne(f"Atelier, {n} photos de 12 Mpx", "atelier")
    ligne(f"djpeg des {n} photos l'une après l'autre", "djpeg")
    rapport("atelier", "djpeg", "0.50", "Atelier / djpeg")
    ok = "atelier" in etats and all(e == "ok" for e in etats["atelier"])
    print(f"  pic Atelier {n} photos : {pic('atelier')} (objectif < 2 Go)")
if "grand" in temps:
    print(f"  Atelier, {m} photos : {temps['grand'][0]:.2f} s, pic {pic('grand')} (objectif < 4 Go)")
if "atelier_pdf" in temps:
    ligne(f"Atelier, PDF de {pages} pages", "atelier_pdf")
    ligne(f"pdftoppm -r {dpi} (PPM) du même PDF", "pdftoppm")
    rapport("atelier_pdf", "pdftoppm", "0.33", "Atelier / pdftoppm")
    print(f"  pic Atelier PDF {pages} pages : {pic('atelier_pdf')} (objectif < 1.5 Go)")
if "export" in temps:
    print(f"  --exporter-pdf de {n} photos : {temps['export'][0]:.2f} s, pic {pic('export')} (objectif < 1 Go)")
    print(f"    {export_jpeg or 'PDF non vérifié (export arrêté ou en échec)'}")
lignes = [l.split() for l in open(zoom) if l.strip()]
if any(l[0] == "zoom" for l in lignes):
    print(f"zoom sur la photo du dessus avec {n} photos dans l'Atelier (vue 1920 × 1080) :")
    print("  niveau    détail complet   image fine méd/pire   geste méd/pire   boucle retenue")
    for l in lignes:
        if l[0] == "zoom":
            niveau = "ajusté" if l[1] == "ajuste" else l[1] + " %"
            print(f"  {niveau:8s} {float(l[2]):8.0f} ms    {float(l[3]):6.2f} / {float(l[4]):6.2f} ms"
                  f"   {float(l[5]):6.2f} / {float(l[6]):6.2f} ms   {float(l[7]):6.1f} ms")
    print("  objectifs : détail <= 500 ms, image fine <= 8 ms, geste <= 3 ms, boucle retenue <= 50 ms")
    for l in lignes:
        if l[0] == "pic_final":
            print(f"  pic du processus après les zooms : {go(int(l[1])):.2f} Go")
        if l[0] == "memoire_finale":
            print(f"  résident après les zooms, au repos : {go(int(l[1])):.2f} Go, dont copies d'écran "
                  f"{int(l[2]) / 1024:.0f} Mo et originaux décodés {int(l[3]) / 1024:.0f} Mo")
for l in lignes:
    if l[0] in ("zoom_echec", "delai_depasse"):
        print(f"  zoom non mesuré : {' '.join(l)}")
PY
# What the runs wrote on standard error, less the offscreen platform's own notice.
grep -v 'propagateSizeHints' "$TRAVAIL/erreurs.txt" > "$TRAVAIL/erreurs_utiles.txt" || true
if [[ -s $TRAVAIL/erreurs_utiles.txt ]]; then
  echo "sortie d'erreur des exécutions (fin) :"; tail -5 "$TRAVAIL/erreurs_utiles.txt" | sed 's/^/  /'
fi
