#!/bin/sh
# Draws the Skyfold application icon and writes every size the program and its package use.
# Needs ImageMagick 6 ("convert"). Run from anywhere; the outputs land beside this script and
# are committed, so a normal build does not need ImageMagick.
#
# The artwork: a rounded square with a blue-to-violet gradient and a white "S" folded from one
# sheet (three bands joined by two folds, the folds a shade darker), with transparent corners.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Master at 1024 px; every output is scaled down from it.
size=1024
convert -size ${size}x${size} -define gradient:angle=135 gradient:'#3b82f6-#7c3aed' \
    "$work/gradient.png"
# The rounded square, inset so that the corner pixels stay transparent even at 16 px.
convert -size ${size}x${size} xc:none -fill white \
    -draw "roundrectangle 40,40 983,983 210,210" "$work/mask.png"
convert "$work/gradient.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite \
    "$work/base.png"

# The folded sheet: bands in white, folds in a pale blue so the sheet reads as one strip.
convert "$work/base.png" \
    -fill '#ffffff' \
    -draw "polygon 300,250 724,250 724,370 300,370" \
    -draw "polygon 300,452 724,452 724,572 300,572" \
    -draw "polygon 300,654 724,654 724,774 300,774" \
    -fill '#dbe4ff' \
    -draw "polygon 300,370 420,370 420,452 300,452" \
    -draw "polygon 604,572 724,572 724,654 604,654" \
    -fill '#b9c8f5' \
    -draw "polygon 300,370 420,370 300,410" \
    -draw "polygon 724,572 604,572 724,612" \
    "$work/master.png"

# Scaling spreads a trace of alpha into the corners; below 4 % it is cleared, so the corners are
# fully transparent at every size.
scaled() {
    convert "$work/master.png" -filter Lanczos -resize "$1x$1" \
        \( +clone -alpha extract -black-threshold 4% \) -alpha off -compose CopyOpacity \
        -composite -depth 8 -strip "$2"
}
png() {
    scaled "$1" "$work/out.png"
    convert "$work/out.png" -define png:exclude-chunks=date,time "$2"
}
png 32 "$here/32x32.png"
png 128 "$here/128x128.png"
png 256 "$here/128x128@2x.png"
png 512 "$here/icon.png"

for s in 16 32 48 256; do
    scaled "$s" "$work/ico-$s.png"
done
convert "$work/ico-16.png" "$work/ico-32.png" "$work/ico-48.png" "$work/ico-256.png" \
    "$here/icon.ico"

# The default window icon: 16 x 16, raw RGBA, rows top down, no header (1,024 bytes).
scaled 16 "rgba:$here/window-icon-16.rgba"
