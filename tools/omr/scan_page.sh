#!/bin/bash
# Degrades a clean page into a scan: rotated, blurred, noised and stretched as a scanner's output, JPEG
# quality 80, on an A4 sheet at 300 dpi. The angle, blur and noise follow the number K, so a set made again
# gets the same scans. Prints the parameters used.
#   scan_page.sh PAGE.png SCAN.jpg K
# Needs ImageMagick's convert.
set -eu
image=$1
scan=$2
k=$3
angle=$(awk -v k="$k" 'BEGIN { a = 0.4 + (k * 37 % 13) / 10.0; print (k % 2 ? a : -a) }')
noise=$(awk -v k="$k" 'BEGIN { print 0.4 + (k * 7 % 5) / 10.0 }')
blur=$(awk -v k="$k" 'BEGIN { print 0.7 + (k * 3 % 4) / 10.0 }')
convert "$image" -background white -rotate "$angle" -gravity center -extent 2480x3508 -blur "0x$blur" \
    -seed "$k" -attenuate "$noise" +noise Gaussian -contrast-stretch 1%x1% -quality 80 "$scan"
echo "rot=$angle,blur=$blur,noise=$noise,seed=$k"
