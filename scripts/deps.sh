#!/usr/bin/env bash
# Installs the Debian packages Velinor needs to build, run and test.
# Only what is missing is installed; nothing happens when all is present.
set -euo pipefail

PAQUETS=(
  # build
  cmake ninja-build g++ pkg-config make
  # outside converters driven for real (office documents, GIMP images), the
  # decompressors of GIMP files, the fuzzing compiler and the Windows-only check
  # (scripts/verifier_windows.sh: MinGW builds the Windows layers, Wine runs their tests)
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui gimp
  zlib1g-dev libbz2-dev liblzma-dev clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine wine64
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-svg-dev qt6-qpa-plugins
  qt6-translations-l10n
  libgl-dev
  # libraries
  nlohmann-json3-dev libmagick++-dev libraw-dev libqpdf-dev libexif-dev libdeflate-dev libjpeg-dev
  # SHA-256 of loaded files on the processor's own instructions
  libssl-dev
  # full SVG (text drawn as symbols, masks); PostScript and EPS are read through Ghostscript
  librsvg2-dev ghostscript
  # fonts: colour emoji and a clean sans-serif family standing in for Segoe UI
  fonts-noto-color-emoji fonts-noto-core fonts-dejavu-core fontconfig
  # tests and benchmarks
  poppler-utils imagemagick xvfb xauth img2pdf groff-base qpdf libjpeg-turbo-progs
  # pictures made by their own tools in the readers' tests (X10 bitmaps)
  netpbm
  # office documents saved with a password by LibreOffice through its UNO bridge
  python3-uno
  # HEIF and AVIF pictures read with their transparency; heif-enc makes them in the tests
  libheif-dev libheif-examples
  # redrawing the waiting card's pictures (scripts/fabriquer_attente.sh)
  librsvg2-bin
  # the virtual printer on Linux: the print service, its filters (PostScript, text and
  # images become PDF) and its commands; its test runs a private daemon of its own
  cups cups-client cups-bsd cups-filters
  # the administrator's prompt that creates the printer from the desktop
  pkexec
  # the installed desktop entry and layout type are checked
  desktop-file-utils libxml2-utils shared-mime-info
  # colour management (embedded ICC profiles converted to sRGB) and the profiles the
  # colour tests embed in their pictures (Adobe RGB, Display P3, ProPhoto, CMYK)
  liblcms2-dev colord-data icc-profiles-free
  # the layout file's ZIP container
  libzip-dev
)

manquants=()
for p in "${PAQUETS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    manquants+=("$p")
  fi
done

if [ ${#manquants[@]} -eq 0 ]; then
  exit 0
fi

echo "Installation : ${manquants[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${manquants[@]}"
