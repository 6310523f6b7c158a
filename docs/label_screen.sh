#!/bin/sh
# The snapshot: samples/drive.script, then "wait records 3000" and "snap main" in a headless run.
# Makes the README's labelled picture of the screen from a snapshot of the main screen: the picture
# is doubled in width and made four times as high (the window's own shape), framed by a margin, and
# each numbered mark in the margin has a leader to the field it names. A leader runs down the blank
# last column of the glyph before the field, so it crosses no letter.
# Usage: docs/label_screen.sh SCREEN.png OUT.png
set -e
in=$1; out=$2
L=40; T=46; R=40; B=46
W=$((1280 + L + R)); H=$((800 + T + B))
red="'#d01010'"
draw=""
mark() { # number, circle x, circle y, leader end x, leader end y (all in the framed picture)
  draw="$draw -stroke $red -strokewidth 2 -draw \"line $2,$3 $4,$5\""
  draw="$draw -fill $red -stroke white -strokewidth 2 -draw \"circle $2,$3 $(($2 + 14)),$3\""
  draw="$draw -fill white -stroke none -draw \"text $(($2 - 5 - 5 * ($1 / 10))),$(($3 - 11)) '$1'\""
}
top() { x=$((L + 16 * $2 - 2)); mark "$1" "$x" $((T / 2)) "$x" $((T + 32 * $3 + 2)); }   # field at column, row
left() { mark "$1" $((L / 2)) $((T + $2)) $((L + $3)) $((T + $2)); }                     # y, x in the picture
right() { mark "$1" $((L + 1280 + R / 2)) $((T + $2)) $((L + $3)) $((T + $2)); }
bottom() { mark "$1" $((L + $2)) $((T + 800 + B / 2)) $((L + $2)) $((T + $3)); }         # x, y in the picture
left 1 16 0; top 2 54 0
left 3 48 0; top 4 39 1; top 5 51 1
left 6 80 0; top 7 36 2; top 8 46 2; top 9 59 2; top 10 75 1
left 11 560 50; bottom 12 960 700; bottom 13 262 580; bottom 14 318 660; bottom 15 518 458
right 16 176 1268
eval convert "'$in'" -filter point -resize 1280x800\! -bordercolor white \
  -border ${L}x${T} -gravity northwest -font DejaVu-Sans-Bold -pointsize 18 $draw "'$out'"
