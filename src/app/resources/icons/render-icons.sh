#!/bin/sh
# Renders the PNG icons from their SVG sources and packs velmora.ico.
# The outputs are committed, so a build never needs this script or its tools
# (rsvg-convert from librsvg2-bin, python3); run it after editing an SVG.
set -eu
cd "$(dirname "$0")"

render() { # source size output
  rsvg-convert --width "$2" --height "$2" --format png --output "$3" "$1"
}

# Small sizes are drawn on their own pixel grids; larger ones scale the full drawing.
render velmora-16.svg 16 velmora-16.png
render velmora-24.svg 24 velmora-24.png
render velmora-32.svg 32 velmora-32.png
render velmora-window.svg 48 velmora-48.png
render velmora-window.svg 128 velmora-window-128.png
render velmora-window.svg 256 velmora-256.png

python3 make-ico.py velmora.ico velmora-16.png velmora-24.png velmora-32.png velmora-48.png velmora-256.png
