#!/bin/sh
# Draws the Clearvane vane mark and writes the icon and logo files beside this script.
# Needs ImageMagick 6 (`convert`). The program runs without any of these files.
set -eu
cd "$(dirname "$0")"

# mark SIZE BACKGROUND OUT: a leaf-shaped vane on a rounded square, drawn at 512 px and scaled.
mark() {
    convert -size 512x512 xc:none \
        -fill "$2" -draw "roundrectangle 16,16 495,495 112,112" \
        -fill "#2563eb" -draw "path 'M 120,392 C 112,236 212,128 392,120 C 400,276 300,384 120,392 Z'" \
        -fill "#60a5fa" -draw "path 'M 120,392 C 112,236 212,128 392,120 C 300,200 200,300 120,392 Z'" \
        -stroke "#ffffff" -strokewidth 18 -fill none -draw "path 'M 132,380 C 200,300 290,210 360,152'" \
        -stroke none -fill "#22c55e" -draw "circle 380,380 380,410" \
        -resize "$1x$1" "$3"
}

mark 256 "#0f172a" clearvane_icon.png
mark 64 "#0f172a" clearvane_icon_taskbar.png
mark 52 "#1e293b" clearvane_logo_header.png
mark 128 "#0f172a" clearvane_logo_about.png
for size in 16 24 32 48 64 128 256; do mark "$size" "#0f172a" "/tmp/clearvane_icon_$size.png"; done
convert /tmp/clearvane_icon_16.png /tmp/clearvane_icon_24.png /tmp/clearvane_icon_32.png \
    /tmp/clearvane_icon_48.png /tmp/clearvane_icon_64.png /tmp/clearvane_icon_128.png \
    /tmp/clearvane_icon_256.png clearvane_icon.ico
rm -f /tmp/clearvane_icon_*.png

# The desktop theme icons: the scalable drawing and PNGs rendered from it (librsvg).
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" clearvane.svg -o "hicolor/clearvane_$size.png"
done
