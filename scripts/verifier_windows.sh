#!/usr/bin/env bash
# Compiles every Windows-only source (src/**/*_win.cpp) with the MinGW-w64 cross compiler,
# so that code which only runs on Windows at least builds for it. Fails on any error.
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

mapfile -t sources < <(find src -type f -name '*_win.cpp' | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "verifier_windows : aucun fichier *_win.cpp"
  exit 0
fi

sortie="$(mktemp -d "${TMPDIR:-/tmp}/velinor_win.XXXXXX")"
trap 'rm -rf "$sortie"' EXIT

echecs=0
for source in "${sources[@]}"; do
  objet="$sortie/$(echo "$source" | tr '/' '_').o"
  if "$compilateur" -std=c++20 -c -Wall -Wextra -Isrc \
       -DUNICODE -D_UNICODE \
       "$source" -o "$objet"; then
    echo "verifier_windows : $source compilé"
  else
    echo "verifier_windows : ÉCHEC $source" >&2
    echecs=$((echecs + 1))
  fi
done
exit $((echecs > 0))
