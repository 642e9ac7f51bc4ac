#!/usr/bin/env bash
# The Windows-only sources (src/**/*_win.cpp), built with the MinGW-w64 cross compiler:
#  1. each one is compiled, so that code which only runs on Windows at least builds for it;
#  2. each Qt-free Windows layer is linked with its test program (tests/windows), which
#     also catches a function declared for Windows and defined only elsewhere;
#  3. the test programs run under Wine, in a fresh prefix made for this run and removed
#     afterwards (nothing is written into the home folder).
# Fails on any error. VELINOR_SANS_WINE=1 stops after step 2.
set -euo pipefail
cd "$(dirname "$0")/.."

compilateur=""
for candidat in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-posix; do
  if command -v "$candidat" >/dev/null 2>&1; then compilateur="$candidat"; break; fi
done
if [ -z "$compilateur" ]; then
  echo "verifier_windows : x86_64-w64-mingw32-g++ introuvable (paquet g++-mingw-w64-x86-64)" >&2
  exit 1
fi
if command -v ccache >/dev/null 2>&1; then compilateur="ccache $compilateur"; fi
options=(-std=c++20 -O1 -Wall -Wextra -Isrc -DUNICODE -D_UNICODE)

mapfile -t sources < <(find src -type f -name '*_win.cpp' | sort)

racine="$(mktemp -d "${TMPDIR:-/tmp}/velinor_win.XXXXXX")"
prefixe=""
nettoyer() {
  if [ -n "$prefixe" ] && [ -d "$prefixe" ]; then
    WINEPREFIX="$prefixe" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$prefixe" wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$racine"
}
trap nettoyer EXIT

objet_de() { echo "$racine/$(echo "$1" | tr '/' '_').o"; }

echecs=0
for source in "${sources[@]}"; do
  if $compilateur "${options[@]}" -c "$source" -o "$(objet_de "$source")"; then
    echo "verifier_windows : $source compilé"
  else
    echo "verifier_windows : ÉCHEC $source" >&2
    echecs=$((echecs + 1))
  fi
done
[ "$echecs" -eq 0 ] || exit 1

# Test program | the layer it links | the system libraries the layer needs.
PROGRAMMES=(
  "tst_win_imprimante|src/printer/plateforme_imprimante_win.cpp|-lwinspool -ladvapi32 -lshell32"
  "tst_win_processus|src/import/processus_win.cpp|"
  "tst_win_acces|src/import/acces_win.cpp|"
  "tst_win_office|src/import/office_win.cpp|-lole32 -loleaut32 -luuid"
  "tst_win_apparence|src/chrome/apparence_win.cpp|-luser32"
  "tst_win_console|src/app/console_win.cpp|"
)

executables=()
for ligne in "${PROGRAMMES[@]}"; do
  IFS='|' read -r programme couche bibliotheques <<<"$ligne"
  exe="$racine/$programme.exe"
  # shellcheck disable=SC2086
  if $compilateur "${options[@]}" -Itests/windows -c "tests/windows/$programme.cpp" -o "$racine/$programme.o" \
     && $compilateur -static -o "$exe" "$racine/$programme.o" "$(objet_de "$couche")" $bibliotheques; then
    echo "verifier_windows : $programme lié avec $couche"
    executables+=("$exe")
  else
    echo "verifier_windows : ÉCHEC de l'édition de liens de $programme" >&2
    echecs=$((echecs + 1))
  fi
done
[ "$echecs" -eq 0 ] || exit 1
[ "${VELINOR_SANS_WINE:-0}" = 1 ] && exit 0

if ! command -v wine >/dev/null 2>&1; then
  echo "verifier_windows : wine introuvable (paquets wine wine64, voir scripts/deps.sh)" >&2
  exit 1
fi

# Wine's own files, and anything it would put in a home folder, stay in this run's folder.
prefixe="$racine/prefixe"
mkdir -p "$racine/maison"
lancer_wine() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$racine/maison" XDG_CONFIG_HOME="$racine/maison/.config" \
    XDG_CACHE_HOME="$racine/maison/.cache" XDG_DATA_HOME="$racine/maison/.local/share" \
    WINEPREFIX="$prefixe" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" "$@"
}

debut=$(date +%s)
if ! lancer_wine timeout 300 wineboot --init >/dev/null 2>&1; then
  echo "verifier_windows : ÉCHEC de la préparation du préfixe Wine" >&2
  exit 1
fi
echo "verifier_windows : préfixe Wine prêt en $(( $(date +%s) - debut )) s"

for exe in "${executables[@]}"; do
  if ! lancer_wine timeout 300 wine "$exe"; then
    echo "verifier_windows : ÉCHEC sous Wine de $(basename "$exe" .exe)" >&2
    echecs=$((echecs + 1))
  fi
done
echo "verifier_windows : couches Windows essayées sous Wine en $(( $(date +%s) - debut )) s"
exit $((echecs > 0))
