#!/bin/sh
# Renders the two pictures of the waiting card from their drawings,
# transparent and with their soft shadow drawn in: an old hand press
# (374 x 426) and a large-format plotter (408 x 285). Their PNG bytes are
# written as Base64 text into src/chrome/image_attente_b64.h, so the program
# carries them without a side file. Needs rsvg-convert (librsvg2-bin).
set -eu
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 374 -h 426 assets/attente/presse.svg -o "$tmp/presse.png"
rsvg-convert -w 408 -h 285 assets/attente/traceur.svg -o "$tmp/traceur.png"
constante() {
  printf 'inline constexpr const char *%s =\n' "$1"
  base64 -w 100 "$2" | sed 's/.*/    "&"/'
  printf '    ;\n\n'
}
{
  printf '#pragma once\n\n// Made by scripts/fabriquer_attente.sh from assets/attente/*.svg; do not edit.\n\n'
  printf 'namespace image_attente {\n\n'
  constante _ANCIENNE_B64 "$tmp/presse.png"
  constante _MODERNE_B64 "$tmp/traceur.png"
  printf '} // namespace image_attente\n'
} > src/chrome/image_attente_b64.h
