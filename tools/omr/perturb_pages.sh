#!/bin/bash
# Makes page sets from the calibration pieces of the omr-dev folder that the recogniser has not been tuned on:
# every page and scan drawn at another size (as a page scanned at another resolution or engraved with another
# staff size), and every clean page degraded into a new scan (another rotation, blur and noise). The truth files
# are copied unchanged: they name systems, staves, measures and onsets, never pixels. Held-out pieces (every
# third by number) are never copied, so they stay out of every decision made on these sets.
#   perturb_pages.sh SET_ROOT                 makes SET_ROOT/scale-0.8, scale-0.9, scale-1.2 and rescan
#   OMR_DEV=SET_ROOT/scale-0.8 measure_pages.sh BUILD_DIR OUT_DIR      measures one of them
# A set already made is kept. Needs ImageMagick's convert.
set -eu
root=$1
dev=$(cd "$(dirname "$0")/../.." && pwd)/../shared/omr-dev
if [ ! -d "$dev" ]; then
    echo "perturb_pages.sh: no page set at $dev; nothing made" >&2
    exit 0
fi
pieces=$(ls "$dev" | grep -E '^d[0-9]+' | while read -r p; do
    n=$((10#$(echo "$p" | sed -E 's/^d([0-9]+).*/\1/')))
    ((n % 3 != 0)) && echo "$p"
done)

# copy_truth SET: the set's folder with the scorer and every calibration piece's truth.
copy_truth() {
    mkdir -p "$1"
    cp -r "$dev/tools" "$1/"
    for p in $pieces; do
        mkdir -p "$1/$p"
        cp "$dev/$p"/truth-page*.json "$dev/$p/systems.tsv" "$1/$p/"
    done
}

# A page drawn at another size keeps the whole page: smaller pages are centred on a blank A4 sheet, larger
# ones keep their grown size (a scan at a higher resolution).
for scale in 0.8 0.9 1.2; do
    set_dir=$root/scale-$scale
    [ -e "$set_dir/.done" ] && continue
    copy_truth "$set_dir"
    percent=$(awk -v s="$scale" 'BEGIN { print s * 100 }')
    for p in $pieces; do
        for image in "$dev/$p"/page*.png "$dev/$p"/scan*.jpg; do
            printf '%s\0%s\0' "$image" "$set_dir/$p/$(basename "$image")"
        done
    done | xargs -0 -n 2 -P 3 sh -c '
        if [ "$(echo "$2" | sed "s/.*\.//")" = png ]; then quality=; else quality="-quality 90"; fi
        convert "$1" -resize '"$percent"'% -background white -gravity center \
            -extent "$(identify -format "%[fx:max(w,2480)]x%[fx:max(h,3508)]" "$1" | \
                       awk -v s='"$scale"' -F x "{ w = int(\$1 * s); h = int(\$2 * s);
                           print (w > 2480 ? w : 2480) \"x\" (h > 3508 ? h : 3508) }")" $quality "$2"' sh
    touch "$set_dir/.done"
done

# New scans of the clean pages (scan_page.sh): another rotation, blur and noise, following the page's number
# so the set is the same each time it is made.
set_dir=$root/rescan
if [ ! -e "$set_dir/.done" ]; then
    copy_truth "$set_dir"
    k=0
    for p in $pieces; do
        for image in "$dev/$p"/page*.png; do
            k=$((k + 1))
            number=$(basename "$image" .png | sed 's/page//')
            printf '%s\0%s\0%s\0' "$image" "$set_dir/$p/scan$number.jpg" "$k"
        done
    done | xargs -0 -n 3 -P 3 "$(dirname "$0")/scan_page.sh" >/dev/null
    # The set's clean pages are the dev pages themselves, so its clean figures are the dev figures.
    for p in $pieces; do ln -sf "$dev/$p"/page*.png "$set_dir/$p/"; done
    touch "$set_dir/.done"
fi
echo "perturb_pages.sh: sets in $root: $(ls "$root" | paste -sd' ' -)"
