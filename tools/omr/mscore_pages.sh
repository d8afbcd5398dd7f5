#!/bin/bash
# Engraves pieces written in mxl_piece.py's text form with MuseScore 3 (mscore3) into a page set laid out like
# the omr-dev folder, so that measure_pages.sh, lost_notes.py and the other tools read it the same way:
#   mscore_pages.sh PIECE.txt... SET_DIR
#   OMR_DEV=SET_DIR measure_pages.sh BUILD_DIR OUT_DIR
# A piece may also be a score in MuseScore's own uncompressed form (ID.mscx, with its own layout and style):
# it is drawn and exported as it is, its title and composer taken from its metaTags.
# For each piece ID.txt, SET_DIR/ID/ gets source/ID.txt and source/ID.musicxml (what mxl_piece.py writes),
# score.musicxml (the piece exported again by mscore3, with the systems and pages it laid out), page1.png (the
# first page mscore3 draws, A4 at 300 dpi, flattened to 8-bit grey as the omr-dev pages are), scan1.jpg (the
# page degraded by scan_page.sh) and systems.tsv (the systems of page 1, read from score.musicxml); SET_DIR gets
# manifest.tsv (renderer "MuseScore 3.2.3 (mscore3)") and the tools/ folder of omr-dev, whose truth.py then
# writes truth-page1.json from score.musicxml as for the MuseScore pieces of omr-dev. Only the first page is
# kept: a piece that runs on has its later bars left out of the truth.
# Needs mscore3 (run without a display), python3 and ImageMagick's convert.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: mscore_pages.sh PIECE.txt... SET_DIR" >&2
    exit 2
fi
pieces=("${@:1:$#-1}")
mkdir -p "${!#}"
set_dir=$(cd "${!#}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
dev=$(cd "$here/../.." && pwd)/../shared/omr-dev
if [ ! -f "$dev/tools/truth.py" ]; then
    echo "mscore_pages.sh: no omr-dev tools at $dev/tools; nothing made" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
version=$(mscore3 --long-version 2>&1 | sed -n 's/.*Version \([0-9][0-9.]*[0-9]\).*/\1/p' | head -1)
rm -rf "$set_dir/tools"
cp -r "$dev/tools" "$set_dir/"
manifest=$work/manifest.tsv
printf 'set\tid\tsource_repository\tsource_commit\tsource_path\ttitle\tcomposer\tlicence\trenderer\trendered_from\tpages_in_piece\tpages_kept\tpage_count_kept\tstaves_per_system\tmeasures_on_kept_pages\tfeatures\tfeature_counts\tpage_px\tfiles\tscan_params\tbytes\tnotes\n' >"$manifest"
k=0
for txt in "${pieces[@]}"; do
    k=$((k + 1))
    case $txt in
        *.mscx) id=$(basename "$txt" .mscx) ;;
        *) id=$(basename "$txt" .txt) ;;
    esac
    piece=$set_dir/$id
    rm -rf "$piece"
    mkdir -p "$piece/source" "$work/$id"
    cp "$txt" "$piece/source/"
    # A score kept in its own form may have been saved by a later 3.x version, which mscore3 opens only when
    # told to go on past its version warning (-f); the file itself is drawn unchanged.
    force=()
    case $txt in
        *.mscx)
            drawn_from=$piece/source/$id.mscx
            force=(-f)
            ;;
        *)
            drawn_from=$piece/source/$id.musicxml
            python3 "$here/mxl_piece.py" "$txt" "$drawn_from"
            ;;
    esac
    # The drawing and the export come from the same file, so they share one layout.
    if ! (cd "$work/$id" && mscore3 "${force[@]}" -r 300 -o page.png "$drawn_from" >log.txt 2>&1 &&
            mscore3 "${force[@]}" -o score.musicxml "$drawn_from" >>log.txt 2>&1); then
        echo "mscore_pages.sh: $id: mscore3 failed:" >&2
        cat "$work/$id/log.txt" >&2
        exit 1
    fi
    if [ ! -f "$work/$id/page-1.png" ]; then
        echo "mscore_pages.sh: $id: mscore3 drew no page" >&2
        exit 1
    fi
    drawn=("$work/$id"/page-*.png)
    pages=${#drawn[@]}
    convert "$work/$id/page-1.png" -background white -alpha remove -colorspace Gray -depth 8 -type Grayscale \
        "$piece/page1.png"
    cp "$work/$id/score.musicxml" "$piece/score.musicxml"
    scan=$("$here/scan_page.sh" "$piece/page1.png" "$piece/scan1.jpg" "$k")
    python3 - "$piece" "$txt" "$id" "${version:-3}" "$pages" "p1:$scan" >>"$manifest" <<'EOF'
import os, re, sys
import xml.etree.ElementTree as ET
piece, txt, pid, version, pages, scan = sys.argv[1:]
root = ET.parse(os.path.join(piece, 'score.musicxml')).getroot()
parts = root.findall('part')
measures = parts[0].findall('measure')
# Systems of page 1: a system starts at the first bar and at every bar whose print element opens a new
# system; the first new page ends page 1.
starts = [0]
for i, m in enumerate(measures[1:], 1):
    pr = m.find('print')
    if pr is None:
        continue
    if pr.get('new-page') == 'yes':
        break
    if pr.get('new-system') == 'yes':
        starts.append(i)
else:
    i = len(measures)
end = i if i < len(measures) else len(measures)
rows = []
for n, s in enumerate(starts):
    last = (starts[n + 1] if n + 1 < len(starts) else end) - 1
    rows.append((1, n + 1, s + 1, last + 1, measures[s].get('number'), measures[last].get('number')))
with open(os.path.join(piece, 'systems.tsv'), 'w') as f:
    f.write('page\tsystem\tfirst_measure_index\tlast_measure_index\tfirst_measure_number\tlast_measure_number\n')
    for r in rows:
        f.write('\t'.join(map(str, r)) + '\n')
head = {}
if txt.endswith('.mscx'):
    meta = {t.get('name'): (t.text or '').strip() for t in ET.parse(txt).getroot().iter('metaTag')}
    head['title'] = meta.get('workTitle') or meta.get('movementTitle', '')
    head['composer'] = meta.get('composer', '')
    head['features'] = ''
else:
    for line in open(txt, encoding='utf8'):
        word, _, rest = line.strip().partition(' ')
        if word in ('title', 'composer', 'features'):
            head[word] = rest.strip()
staves = sum(int((p.find('measure/attributes/staves').text
                  if p.find('measure/attributes/staves') is not None else '1')) for p in parts)
name = os.path.basename(txt)
if name.endswith('.mscx'):
    licence, drawn = 'as its source says', 'source/%s (drawn as it is)' % name
else:
    licence = 'written for this set'
    drawn = 'source/%s.musicxml (written by mxl_piece.py from source/%s)' % (pid, name)
files = 'systems.tsv score.musicxml source/%s page1.png scan1.jpg' % name
size = sum(os.path.getsize(os.path.join(piece, f)) for f in files.split())
print('\t'.join(['mscore', pid, '', '', 'source/' + name, head.get('title', ''), head.get('composer', ''),
                 licence, 'MuseScore %s (mscore3)' % version, drawn, pages, '1', '1',
                 str(staves), 'idx 1-%d of %d (numbers %s-%s)' % (end, len(measures), rows[0][4], rows[-1][5]),
                 head.get('features', ''), '{}', '2480x3508', files, scan, str(size),
                 '%d systems read from the layout mscore3 exported' % len(rows)]))
EOF
done
cp "$manifest" "$set_dir/manifest.tsv"
python3 "$set_dir/tools/truth.py" "$set_dir" --quiet
echo "mscore_pages.sh: $k pieces in $set_dir"
