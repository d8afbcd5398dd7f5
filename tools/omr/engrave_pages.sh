#!/bin/bash
# Engraves a folder of LilyPond pieces into a page set laid out like the omr-dev folder, so that
# measure_pages.sh, lost_notes.py and the other tools read it the same way:
#   engrave_pages.sh SOURCE_DIR SET_DIR
#   OMR_DEV=SET_DIR measure_pages.sh BUILD_DIR OUT_DIR
# Each SOURCE_DIR/ID.ly is one piece of one page. SET_DIR/ID/ gets page1.png (8-bit grey, A4 at 300 dpi, as
# LilyPond's PNG back end draws it), scan1.jpg (the page degraded by scan_page.sh), score.mid, source/ID.ly and
# systems.tsv; SET_DIR gets manifest.tsv and the tools/ folder of omr-dev. A piece names its features on a
# comment line "% features: ..."; its title and composer come from its \header.
# The systems are read back from LilyPond, not guessed: a log engraver included with -dinclude-settings tells,
# for every note head and rest, the bar it is in and the system LilyPond set it on (and for a whole-bar rest the
# bars it fills: several where bars of rest are compressed into one, printed with their number), for every lyric
# syllable its verse, and for every staff the systems it runs through. A piece that needs a second page is
# refused.
# Truth: omr-dev's truth.py makes truth-page1.json from the source and the MIDI (partial: notes without types,
# no rests); engrave_truth.py then completes it with the types, dots, grace notes, rests, lyric syllables,
# dynamics and chord names the log engraver saw, where every MIDI note is found among the engraved heads (the partial file stays
# as midi-truth-page1.json).
# ENGRAVE_STYLE=FILE.ily engraves every piece in another house style: the file is included before each piece
# (tools/omr/engrave_styles/ holds one), so that the same pieces can be read in a second look.
# Needs lilypond and ImageMagick's convert.
set -eu
src=$(cd "$1" && pwd)
mkdir -p "$2"
set_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
dev=$(cd "$here/../.." && pwd)/../shared/omr-dev
if [ ! -f "$dev/tools/truth.py" ]; then
    echo "engrave_pages.sh: no omr-dev tools at $dev/tools; nothing made" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The log engraver. A system is named by the moment its first column stands at; the bar is LilyPond's bar
# number (a pickup shares number 1 with the first full bar, as truth.py expects).
cat >"$work/log.ily" <<'EOF'
#(define engrave-log-staves '())
#(define (engrave-log-staff-engraver context)
   (make-engraver
    ((initialize trans)
     (set! engrave-log-staves (append engrave-log-staves (list context))))))
#(define engrave-log-lyrics '())
#(define (engrave-log-lyrics-engraver context)
   (make-engraver
    ((initialize trans)
     (set! engrave-log-lyrics (append engrave-log-lyrics (list context))))))
#(define (engrave-log-verse lyrics voice)
   ;; The verse of a line of lyrics: its place among the lines that follow the same voice, in the order they
   ;; were made (the order they stand in under the staff), from 1.
   (let loop ((l engrave-log-lyrics) (k 1))
     (cond ((null? l) 1)
           ((eq? (car l) lyrics) k)
           ((eq? (ly:context-property (car l) 'associatedVoiceContext #f) voice) (loop (cdr l) (1+ k)))
           (else (loop (cdr l) k)))))
#(define (engrave-log-staff-index ctx)
   (let loop ((l engrave-log-staves) (k 0))
     (cond ((null? l) -1) ((eq? (car l) ctx) k) (else (loop (cdr l) (1+ k))))))
#(define (engrave-log-system grob)
   (let ((sys (ly:grob-system grob)))
     (if (ly:grob? sys)
         (ly:moment-main (ly:grob-property (ly:spanner-bound sys LEFT) 'when))
         "none")))
#(define (engrave-log-item kind bar detail)
   (lambda (grob)
     (ly:message "ENGRAVE-LOG ~a ~a ~a ~a~a" kind (engrave-log-system grob) bar
                 (if (eq? #t (ly:grob-property grob 'transparent #f)) 1 0)
                 (if (procedure? detail) (detail grob) detail))))
#(define (engrave-log-detail context grob source-engraver bars)
   (let* ((ev (event-cause grob))
          (staff (ly:context-find (ly:translator-context source-engraver) 'Staff))
          (now (ly:context-current-moment context))
          (dur (and ev (ly:event-property ev 'duration #f)))
          (pitch (and ev (ly:event-property ev 'pitch #f))))
     (format #f " ~a ~a ~a ~a ~a ~a ~a"
             (if staff (engrave-log-staff-index staff) -1)
             (ly:moment-main now) (ly:moment-grace now)
             (if (ly:duration? dur) (ly:duration-log dur) "x")
             (if (ly:duration? dur) (ly:duration-dot-count dur) 0)
             (if (ly:pitch? pitch) (+ 60 (ly:pitch-semitones pitch)) "x")
             bars)))
#(define (engrave-log-text context grob voice)
   (let ((staff (and voice (ly:context-find voice 'Staff)))
         (text (ly:grob-property grob 'text)))
     (format #f " ~a ~a ~a" (if staff (engrave-log-staff-index staff) -1)
             (ly:moment-main (ly:context-current-moment context))
             (if (string? text) text (markup->string text)))))
#(define (engrave-log-chord-text m)
   ;; The plain text of a chord name: letters as printed, accidental glyphs as b and #, the triangle of a
   ;; major seventh as maj7, spaces left out.
   (cond ((string? m) m)
         ((and (pair? m) (procedure? (car m)))
          (let ((name (procedure-name (car m))))
            (cond ((eq? name 'accidental-markup)
                   (let ((a (cadr m))) (cond ((< a 0) "b") ((> a 0) "#") (else ""))))
                  ((eq? name 'triangle-markup) "maj7")
                  (else (apply string-append (map engrave-log-chord-text (cdr m)))))))
         ((list? m) (apply string-append (map engrave-log-chord-text m)))
         (else "")))
#(define (engrave-log-engraver context)
   (make-engraver
    (acknowledgers
     ((note-head-interface engraver grob source-engraver)
      (ly:grob-set-property! grob 'after-line-breaking
        (engrave-log-item "head" (ly:context-property context 'currentBarNumber)
                          (engrave-log-detail context grob source-engraver 0))))
     ((rest-interface engraver grob source-engraver)
      (if (not (grob::has-interface grob 'multi-measure-rest-interface))
       (ly:grob-set-property! grob 'after-line-breaking
        (engrave-log-item "rest" (ly:context-property context 'currentBarNumber)
                          (engrave-log-detail context grob source-engraver 0)))))
     ((multi-measure-rest-interface engraver grob source-engraver)
      ;; The number of bars the rest stands for (more than one where they are compressed into one) is known
      ;; once its last bar is over.
      (let ((detail (engrave-log-detail context grob source-engraver "")))
        (ly:grob-set-property! grob 'after-line-breaking
          (engrave-log-item "rest" (ly:context-property context 'currentBarNumber)
                            (lambda (g) (format #f "~a~a" detail (ly:grob-property g 'measure-count 1)))))))
     ((lyric-syllable-interface engraver grob source-engraver)
      (let* ((lyrics (ly:translator-context source-engraver))
             (voice (ly:context-property lyrics 'associatedVoiceContext #f))
             (verse (engrave-log-verse lyrics voice)))
        (ly:grob-set-property! grob 'after-line-breaking
          (engrave-log-item (format #f "lyric~a" verse) (ly:context-property context 'currentBarNumber)
                            (engrave-log-text context grob (and (ly:context? voice) voice))))))
     ((dynamic-text-interface engraver grob source-engraver)
      (ly:grob-set-property! grob 'after-line-breaking
        (engrave-log-item "dynamic" (ly:context-property context 'currentBarNumber)
                          (engrave-log-text context grob (ly:translator-context source-engraver)))))
     ((chord-name-interface engraver grob source-engraver)
      (let ((text (engrave-log-chord-text (ly:grob-property grob 'text))))
        (ly:grob-set-property! grob 'after-line-breaking
          (engrave-log-item "chord" (ly:context-property context 'currentBarNumber)
                            (format #f " -1 ~a ~a" (ly:moment-main (ly:context-current-moment context)) text)))))
     ((staff-symbol-interface engraver grob source-engraver)
      (ly:grob-set-property! grob 'after-line-breaking (engrave-log-item "staff" 0 ""))))))
\layout {
  \context { \Score \consists #engrave-log-engraver }
  \context { \Staff \consists #engrave-log-staff-engraver }
  \context { \Lyrics \consists #engrave-log-lyrics-engraver }
}
EOF
if [ -n "${ENGRAVE_STYLE:-}" ]; then
    style=$(cd "$(dirname "$ENGRAVE_STYLE")" && pwd)/$(basename "$ENGRAVE_STYLE")
    printf '\\include "%s"\n' "$style" >>"$work/log.ily"
fi

version=$(lilypond --version | head -1 | sed 's/.*LilyPond \([0-9.]*\).*/\1/')
rm -rf "$set_dir/tools"
cp -r "$dev/tools" "$set_dir/"
manifest=$work/manifest.tsv
printf 'set\tid\tsource_repository\tsource_commit\tsource_path\ttitle\tcomposer\tlicence\trenderer\trendered_from\tpages_in_piece\tpages_kept\tpage_count_kept\tstaves_per_system\tmeasures_on_kept_pages\tfeatures\tfeature_counts\tpage_px\tfiles\tscan_params\tbytes\tnotes\n' >"$manifest"
k=0
for ly in "$src"/*.ly; do
    k=$((k + 1))
    id=$(basename "$ly" .ly)
    piece=$set_dir/$id
    rm -rf "$piece"
    mkdir -p "$piece/source" "$work/$id"
    cp "$ly" "$piece/source/"
    if ! (cd "$work/$id" && lilypond -dinclude-settings="$work/log.ily" -dresolution=300 \
            -dpixmap-format=pnggray --png -o "$id" "$ly" >log.txt 2>&1); then
        echo "engrave_pages.sh: $id: lilypond failed:" >&2
        grep -iE 'error|warning' "$work/$id/log.txt" >&2 || true
        exit 1
    fi
    grep -iE 'warning|error' "$work/$id/log.txt" | sed "s|^|engrave_pages.sh: $id: |" >&2 || true
    if [ ! -f "$work/$id/$id.png" ]; then
        echo "engrave_pages.sh: $id takes more than one page; a piece must fit on one" >&2
        exit 1
    fi
    cp "$work/$id/$id.png" "$piece/page1.png"
    cp "$work/$id/$id.midi" "$piece/score.mid"
    scan=$("$here/scan_page.sh" "$piece/page1.png" "$piece/scan1.jpg" "$k")
    python3 - "$work/$id/log.txt" "$piece" "$ly" "$id" "$version" "p1:$scan" >>"$manifest" <<'EOF'
import json, os, re, sys
from fractions import Fraction
log, piece, ly, pid, version, scan = sys.argv[1:]
systems = {}                  # start moment -> {'bars': set, 'staves': int, 'heads': int}
for line in open(log, encoding='utf8', errors='replace'):
    m = re.match(r'ENGRAVE-LOG (\w+) (\S+) (\d+) (\d)', line)
    if not m:
        continue
    kind, start, bar, hidden = m.group(1), m.group(2), int(m.group(3)), m.group(4) == '1'
    if start == 'none':
        continue
    s = systems.setdefault(Fraction(start), {'bars': set(), 'staves': 0, 'heads': 0})
    if kind == 'staff':
        s['staves'] += 1
    else:
        # a rest's last field is the number of bars it fills: more than one for bars of rest compressed into one
        bars = int(line.split()[11]) if kind == 'rest' else 1
        s['bars'].update(range(bar, bar + max(bars, 1)))
        s['heads'] += kind == 'head' and not hidden
rows, last = [], 0
for n, start in enumerate(sorted(systems), 1):
    s = systems[start]
    first, end = min(s['bars']), max(s['bars'])
    if sorted(s['bars']) != list(range(first, end + 1)) or first < last:
        sys.exit('engrave_pages.sh: %s: system %d holds bars %s' % (pid, n, sorted(s['bars'])))
    last = end
    rows.append((1, n, first, end, s['staves'], s['heads']))
with open(os.path.join(piece, 'systems.tsv'), 'w') as f:
    f.write('page\tsystem\tfirst_bar\tlast_bar\tstaves\tnote_heads\n')
    for r in rows:
        f.write('\t'.join(map(str, r)) + '\n')
text = open(ly, encoding='utf8').read()


def header(field):
    m = re.search(r'\b%s\s*=\s*"([^"]*)"' % field, text)
    return m.group(1) if m else ''


m = re.search(r'^%\s*features:\s*(.*)$', text, re.M)
features = m.group(1).strip() if m else ''
files = 'systems.tsv source/%s score.mid page1.png scan1.jpg' % os.path.basename(ly)
size = sum(os.path.getsize(os.path.join(piece, f.split()[0])) for f in files.split())
staves = sorted(set(r[4] for r in rows))
print('\t'.join(['engraved', pid, '', '', os.path.basename(ly), header('title'), header('composer'),
                 'written for this set', 'LilyPond %s' % version, os.path.basename(ly), '1', '1', '1',
                 ','.join(map(str, staves)), 'LilyPond bar numbers %d-%d' % (rows[0][2], rows[-1][3]),
                 features, '{}', '2480x3508', files, scan, str(size),
                 '%d systems read back from LilyPond' % len(rows)]))
EOF
done
cp "$manifest" "$set_dir/manifest.tsv"
python3 "$set_dir/tools/truth.py" "$set_dir" --quiet
for ly in "$src"/*.ly; do
    id=$(basename "$ly" .ly)
    python3 "$here/engrave_truth.py" "$set_dir" "$id" "$work/$id/log.txt" || true
done
echo "engrave_pages.sh: $k pieces in $set_dir"
