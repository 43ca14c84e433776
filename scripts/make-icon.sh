#!/usr/bin/env bash
# Draws the window icon app/res/Vireska.ico (16, 32 and 48 pixels): a dark
# screen with a blue picture band and a red record dot. Run once; the .ico is
# kept in the tree, so a build needs no ImageMagick.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/app/res/Vireska.ico"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Drawn once at 256 pixels and scaled down, so the small sizes stay balanced.
convert -size 256x256 xc:none \
    -fill '#20242c' -stroke '#9aa4b4' -strokewidth 10 -draw 'roundrectangle 14,40 242,206 22,22' \
    -stroke none -fill '#2f6fd0' -draw 'rectangle 34,60 222,186' \
    -fill '#7fb2ff' -draw 'polygon 34,186 110,110 160,160 190,130 222,162 222,186' \
    -fill '#9aa4b4' -draw 'rectangle 96,206 160,222' -draw 'roundrectangle 64,218 192,234 6,6' \
    -fill '#e03030' -stroke white -strokewidth 6 -draw 'circle 188,92 188,120' \
    "$tmp/master.png"
for s in 16 32 48; do
    convert "$tmp/master.png" -resize ${s}x${s} "$tmp/icon$s.png"
done
convert "$tmp/icon16.png" "$tmp/icon32.png" "$tmp/icon48.png" "$out"
echo "wrote $out"
