#!/bin/sh
# Makes the built-in desk background, assets/background01.jpg: a dark brown
# leather (pebbled grain from shaded blurred noise, fine creases, slow
# mottling), tiling seamlessly, saved as a baseline JPEG without chroma
# subsampling. Needs ImageMagick.
set -eu
SORTIE="${1:-assets/background01.jpg}"
W=2649
H=1926
convert -virtual-pixel tile \
  \( -size ${W}x${H} xc: -seed 11 +noise Random -channel G -separate +channel \
     -blur 0x3.2 -normalize -shade 120x38 -normalize \) \
  \( -size ${W}x${H} xc: -seed 5 +noise Random -channel B -separate +channel \
     -blur 0x7 -normalize -morphology EdgeIn Disk:1.5 -negate -level 60%,100% \) \
  -compose multiply -composite \
  \( -size ${W}x${H} xc: -seed 3 +noise Random -channel R -separate +channel \
     -blur 0x60 -normalize -level 0%,140% \) \
  -compose softlight -composite \
  -set colorspace sRGB -type TrueColor -level 8%,96% +level-colors '#0e0704','#6a3f22' \
  -strip -sampling-factor 1x1 -interlace none -quality 50 "$SORTIE"
