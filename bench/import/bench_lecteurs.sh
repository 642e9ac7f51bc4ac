#!/usr/bin/env bash
# PDF pages as images: _load_pdf against pdftoppm writing PPM, side by side in
# the same rounds (20 A4 pages at 300 dpi, which the guard makes 287; 200 pages
# at the 96-dpi floor), with peak memory; then the white-edge crop of a 600-dpi page;
# then how fast a load stops when asked (200 pages) and how fast a 50 MB log is refused.
# Usage: bench/import/bench_lecteurs.sh <build-folder>   (REPS=5 rounds by default)
set -euo pipefail
BUILD="${1:-${BUILD:-build}}"
BENCH="$BUILD/bench/import/bench_lecteurs"
REPS="${REPS:-5}"
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false"
command -v pdftoppm >/dev/null || { echo "pdftoppm manque (poppler-utils)"; exit 1; }

TRAVAIL=$(mktemp -d /tmp/velinor_bench.XXXXXX)
trap 'rm -rf "$TRAVAIL"' EXIT
# The shared inputs (shared/bench/peers.sh inputs: typeset text, photographs,
# charts) when they are there; otherwise documents of the same make written here.
PERF_DIR="${PERF_DIR:-/tmp/perf}"
if [[ -f $PERF_DIR/doc20.pdf && -f $PERF_DIR/doc200.pdf ]]; then
  cp "$PERF_DIR/doc20.pdf" "$PERF_DIR/doc200.pdf" "$TRAVAIL/"
  echo "documents de $PERF_DIR"
else
  "$BENCH" generer "$TRAVAIL/doc20.pdf" 20
  "$BENCH" generer "$TRAVAIL/doc200.pdf" 200
  echo "documents écrits par bench_lecteurs"
fi
echo "documents : $(du -h "$TRAVAIL/doc20.pdf" | cut -f1) (20 pages), $(du -h "$TRAVAIL/doc200.pdf" | cut -f1) (200 pages)"

# One timed run: prints "seconds peak-KB".
mesurer() {
  local tf; tf=$(mktemp)
  /usr/bin/time -f '%e %M' -o "$tf" "$@" >/dev/null 2>&1
  tail -1 "$tf"; rm -f "$tf"
}

declare -A TEMPS MEMOIRE
JOBS=(velinor20 pdftoppm20 velinor200 pdftoppm200)
commande() {
  local sortie="$TRAVAIL/out"; rm -rf "$sortie"; mkdir -p "$sortie"
  case $1 in
    velinor20)   echo "$BENCH pdf $TRAVAIL/doc20.pdf 300" ;;
    pdftoppm20)  echo "pdftoppm -r 287 $TRAVAIL/doc20.pdf $sortie/p" ;;
    velinor200)  echo "$BENCH pdf $TRAVAIL/doc200.pdf 300" ;;
    pdftoppm200) echo "pdftoppm -r 96 $TRAVAIL/doc200.pdf $sortie/p" ;;
  esac
}
"$BENCH" pdf "$TRAVAIL/doc20.pdf" 300 | sed 's/^/velinor 20 pages : /'
"$BENCH" pdf "$TRAVAIL/doc200.pdf" 300 | sed 's/^/velinor 200 pages : /'
for ((r = 0; r < REPS; r++)); do
  n=${#JOBS[@]}
  for ((k = 0; k < n; k++)); do
    job=${JOBS[(k + r) % n]}
    read -r s kb < <(mesurer $(commande "$job"))
    TEMPS[$job]+="$s "; MEMOIRE[$job]+="$kb "
  done
done
rm -rf "$TRAVAIL/out"

python3 - "$REPS" "${TEMPS[velinor20]}" "${TEMPS[pdftoppm20]}" "${TEMPS[velinor200]}" "${TEMPS[pdftoppm200]}" \
  "${MEMOIRE[velinor20]}" "${MEMOIRE[pdftoppm20]}" "${MEMOIRE[velinor200]}" "${MEMOIRE[pdftoppm200]}" <<'PY'
import sys, statistics as st
reps = sys.argv[1]
t = [list(map(float, a.split())) for a in sys.argv[2:6]]
m = [max(map(int, a.split())) for a in sys.argv[6:10]]
noms = ["_load_pdf 20 pages (287 dpi)", "pdftoppm -r 287 (PPM)", "_load_pdf 200 pages (96 dpi)", "pdftoppm -r 96 (PPM)"]
print(f"médianes sur {reps} tours :")
for nom, v, kb in zip(noms, t, m):
    print(f"  {nom:32s} {st.median(v):6.2f} s  (min {min(v):.2f}, max {max(v):.2f})  pic mémoire {kb / 1024:6.0f} Mo")
r20 = st.median(t[0]) / st.median(t[1]); r200 = st.median(t[2]) / st.median(t[3])
print(f"rapport 20 pages  : {r20:.2f} x pdftoppm (objectif <= 1.00)")
print(f"rapport 200 pages : {r200:.2f} x pdftoppm (objectif <= 1.05) ; pic {m[2] / 1048576:.2f} Go (objectif < 0.9)")
PY
"$BENCH" rognage
"$BENCH" arret "$TRAVAIL/doc200.pdf"
python3 - "$TRAVAIL/journal.txt" <<'PY'
import sys
ligne = "2024-05-02 12:00:00 INFO requête {:08d} traitée en 12 ms par le service de calcul\n"
with open(sys.argv[1], "w", encoding="utf-8") as f:
    for i in range(620000):
        f.write(ligne.format(i))
PY
echo "journal : $(du -h "$TRAVAIL/journal.txt" | cut -f1)"
"$BENCH" texte "$TRAVAIL/journal.txt"
