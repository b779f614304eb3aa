#!/usr/bin/env bash
# Draws the PNG icons (the window icon built into gkcoord, and the sizes the
# package installs) from dist/gkcoord.svg. Run after changing the SVG; needs
# rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 24 32 48 64; do
  rsvg-convert -w "$size" -h "$size" dist/gkcoord.svg -o "app/icons/gkcoord-$size.png"
done
