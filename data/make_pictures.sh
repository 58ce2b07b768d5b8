#!/bin/sh
# Renders the SVG sources under data/pictures into the pictures the program loads.
# Usage: make_pictures.sh OUTDIR   — writes OUTDIR/icons/... (see data/README.md).
# Needs ImageMagick's convert. Each picture is drawn at four times its size and scaled down,
# which smooths the edges better than the renderer's own anti-aliasing at small sizes.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
src=$(cd "$(dirname "$0")/pictures" && pwd)
out=$1/icons
mkdir -p "$out/mouth" "$out/glyphs"

# render SVG SIZE OUTPUT: the picture at SIZE x SIZE pixels, transparent where the SVG draws nothing.
render() {
    native=$(sed -n 's/.*<svg[^>]* width="\([0-9]*\)".*/\1/p' "$1" | head -n 1)
    density=$((72 * 4 * $2 / native))
    convert -background none -density "$density" "$1" -resize "$2x$2" "$3"
}

for face in happy sad; do
    render "$src/faces/$face.svg" 20 "$out/$face.gif"
done
for picture in "$src"/mouth/mouth*.svg; do
    name=$(basename "$picture" .svg)
    render "$picture" 128 "$out/mouth/$name.png"
done
for glyph in "$src"/glyphs/*.svg; do
    name=$(basename "$glyph" .svg)
    render "$glyph" 20 "$out/glyphs/$name.png"
done
render "$src/vokabo.svg" 64 "$out/vokabo.png"
render "$src/vokabo.svg" 256 "$out/vokabo-256.png"
