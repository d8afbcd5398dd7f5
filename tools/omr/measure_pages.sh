#!/bin/bash
# Runs omr_page on every page of the omr-dev folder and scores the candidates with its score_page.py,
# calibration pages and held-out pages apart, and the pieces d22-d37 apart.
# The split is fixed: every third piece by number (d03, d06, d09, ...) is held out, every other piece
# calibrates. Rules are tuned on calibration pages only; held-out pages are looked at only as totals.
# Pieces whose name is not d-numbered (the set engrave_pages.sh makes) hold nothing out: they are shown page by
# page in a group of their own.
#   measure_pages.sh BUILD_DIR OUT_DIR [omr_page options...]
# Uses three processes at a time. OMR_DEV names another page set laid out the same way (perturb_pages.sh makes
# such sets from the calibration pieces); a group with no piece in the set is not printed.
set -eu
build=$1
out=$2
shift 2
# The page set lies beside the source tree this script belongs to.
dev=${OMR_DEV:-$(cd "$(dirname "$0")/../.." && pwd)/../shared/omr-dev}
if [ ! -d "$dev" ]; then
    echo "measure_pages.sh: no page set at $dev; nothing measured" >&2
    exit 0
fi
mkdir -p "$out"
# Pages omr_page failed on are listed here and named at the end, so a page left without a candidate (scored as
# reading nothing) is never taken for a recognition fault.
failed=$out/failed-pages.txt
: >"$failed"
# A later page of a piece is recognised after its earlier pages (clean after clean, scan after scan), into
# the same score, as the program does: what it takes from them (a time signature in force) counts.
for image in "$dev"/*/page*.png "$dev"/*/scan*.jpg; do
    piece=$(basename "$(dirname "$image")")
    name=$(basename "$image" | sed 's/\.[a-z]*$//')
    kind=${name%%[0-9]*}
    number=${name#"$kind"}
    earlier=
    for ((k = 1; k < number; ++k)); do
        earlier="$earlier:$(dirname "$image")/$kind$k.${image##*.}"
    done
    mkdir -p "$out/$piece"
    printf '%s\0%s\0%s\0' "$image" "$out/$piece/$name.json" "$earlier"
done | xargs -0 -n 3 -P 3 sh -c '
    tool=$0 failed=$1 image=$2 json=$3 earlier=$4
    shift 4
    set -- "$@" '"$*"'
    IFS=:
    for page in $earlier; do [ -n "$page" ] && set -- "$@" --after "$page"; done
    "$tool" "$image" "$json" "$@" >/dev/null 2>&1 || echo "$image (exit $?)" >>"$failed"' "$build/tools/omr/omr_page" "$failed"
pieces=$(ls "$dev" | grep -E '^d[0-9]+' | sed -E 's/^(d[0-9]+).*/\1/' | sort -u)
held=$(for p in $pieces; do n=$((10#${p#d})); ((n % 3 == 0)) && echo "$p"; done | paste -sd, -)
calibration=$(for p in $pieces; do n=$((10#${p#d})); ((n % 3 != 0)) && echo "$p"; done | paste -sd, -)
later=$(for p in $pieces; do n=$((10#${p#d})); ((n >= 22 && n <= 37)) && echo "$p"; done | paste -sd, -)
own=$(for p in "$dev"/*/truth-page*.json; do [ -e "$p" ] && basename "$(dirname "$p")"; done | grep -vE '^d[0-9]+' | \
      sort -u | paste -sd, -)
if [ -n "$calibration" ]; then
    echo "== calibration pages ($calibration)"
    python3 "$dev/tools/score_page.py" --truth "$dev" --cand "$out" --pages "$calibration"
fi
# Groups holding held-out pages show their totals only.
totals() { awk '/^==/ || /^-- totals/ { shown = 1 } /^page / { shown = 0 } shown'; }
if [ -n "$held" ]; then
    echo "== held-out pages ($held)"
    python3 "$dev/tools/score_page.py" --truth "$dev" --cand "$out" --pages "$held" | totals
fi
if [ -n "$later" ]; then
    echo "== pieces d22-d37, both groups ($later)"
    python3 "$dev/tools/score_page.py" --truth "$dev" --cand "$out" --pages "$later" | totals
fi
if [ -n "$own" ]; then
    echo "== pages of pieces that are not d-numbered ($own)"
    python3 "$dev/tools/score_page.py" --truth "$dev" --cand "$out" --pages "$own"
fi
if [ -s "$failed" ]; then
    echo "!! omr_page failed on $(wc -l <"$failed") page(s); they are scored as reading nothing:"
    sed 's/^/!!   /' "$failed"
    sed 's/^/measure_pages.sh: omr_page failed: /' "$failed" >&2
fi
