#!/bin/bash
# Recognises every page of the omr-dev folder as measure_pages.sh does, with omr_page's --look: each page
# drawn back beside its image (OUT_DIR/<piece>/<page>-look.png) and what the drawn page shows counted.
# Prints the counts per page and their sums, clean pages and scans apart, after measure_pages.sh's figures.
#   check_pages.sh BUILD_DIR OUT_DIR [omr_page options...]
set -eu
out=$2
"$(dirname "$0")/measure_pages.sh" "$@" --look
for kind in page scan; do
    echo "== drawn back: ${kind}s"
    for f in "$out"/d*/"$kind"*.check; do
        [ -e "$f" ] || continue
        echo "$(basename "$(dirname "$f")")/$(basename "$f" .check) $(cat "$f")"
    done | awk '{ print; for (i = 2; i < NF; i += 2) sum[$i] += $(i + 1); if (!n) for (i = 2; i < NF; i += 2) order[++n] = $i }
                END { printf "total"; for (k = 1; k <= n; ++k) printf " %s %d", order[k], sum[order[k]]; print "" }'
done
