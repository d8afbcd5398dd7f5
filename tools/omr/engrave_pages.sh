#!/bin/bash
# Engraves a folder of LilyPond pieces into a page set laid out like the omr-dev folder, so that
# measure_pages.sh, lost_notes.py and the other tools read it the same way:
#   engrave_pages.sh SOURCE_DIR SET_DIR
#   OMR_DEV=SET_DIR measure_pages.sh BUILD_DIR OUT_DIR
# SOURCE_DIR holds two kinds of piece, taken in the order of their names:
# - ID.ly: a piece written for the set, of one page. A piece that needs a second page is refused. It names its
#   features on a comment line "% features: ...".
# - ID/: a real piece of the Mutopia collection (github.com/MutopiaProject/MutopiaProject), its files as they
#   stand in the repository (a main file and the files it includes, at the same relative paths) beside a file
#   SOURCE.txt of three lines: the main file's name in ID/, its path in the repository, and the commit (lines
#   after these say what was changed in the files, if anything, and go into the manifest's notes). Its
#   files are copied and brought up to the installed LilyPond with convert-ly (a file with no \version of its
#   own is taken to be as old as the main file), and only its first page is kept: page1.png, scan1.jpg,
#   systems.tsv and the truth hold that page's systems alone. Its licence is the one its header gives.
# SET_DIR/ID/ gets page1.png (8-bit grey, A4 at 300 dpi, as LilyPond's PNG back end draws it), scan1.jpg (the
# page degraded by scan_page.sh), score.mid (or score-1.mid, score-2.mid... where a file holds several MIDI
# scores), source/ (the files as engraved) and systems.tsv; SET_DIR gets manifest.tsv and the tools/ folder of
# omr-dev. A piece's title and composer come from its \header.
# The systems are read back from LilyPond, not guessed: a log engraver included with -dinclude-settings tells,
# for every note head and rest, the bar it is in and the system LilyPond set it on (and for a whole-bar rest the
# bars it fills: several where bars of rest are compressed into one, printed with their number), for every lyric
# syllable its verse, and for every staff the systems it runs through. Once the pages are broken, LilyPond
# tells each system its page; the page footer, drawn after that, names the systems of its page, so the systems
# of the first page are known from LilyPond too.
# Truth: omr-dev's truth.py makes truth-page1.json from the source and the MIDI (partial: notes without types,
# no rests); engrave_truth.py then completes it with the types, dots, grace notes, rests, lyric syllables,
# dynamics and chord names the log engraver saw on the first page, where every MIDI note is found among the
# engraved heads (the partial file stays as midi-truth-page1.json).
# ENGRAVE_STYLE=FILE.ily engraves every piece in another house style: the file is included before each piece
# (tools/omr/engrave_styles/ holds one), so that the same pieces can be read in a second look.
# Needs lilypond, convert-ly and ImageMagick's convert.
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

# The log engraver. A system is named by its score (1 for the first printed score of the file, 2 for the next)
# and the moment its first column stands at, as SCORE:MOMENT; the bar is LilyPond's bar number (a pickup shares
# number 1 with the first full bar, as truth.py expects).
cat >"$work/log.ily" <<'EOF'
#(define engrave-log-staves '())
#(define engrave-log-systems '())
#(define engrave-log-score 0)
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
#(define (engrave-log-system-name score sys)
   (format #f "~a:~a" score (ly:moment-main (ly:grob-property (ly:spanner-bound sys LEFT) 'when))))
#(define (engrave-log-system score grob)
   (let ((sys (ly:grob-system grob)))
     (if (ly:grob? sys) (engrave-log-system-name score sys) "none")))
#(define (engrave-log-item kind bar detail)
   ;; A score is read whole before the next one is begun, so the score being read is the grob's.
   (let ((score engrave-log-score))
     (lambda (grob)
       (ly:message "ENGRAVE-LOG ~a ~a ~a ~a~a" kind (engrave-log-system score grob) bar
                   (if (eq? #t (ly:grob-property grob 'transparent #f)) 1 0)
                   (if (procedure? detail) (detail grob) detail)))))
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
   (set! engrave-log-score (1+ engrave-log-score))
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
      (ly:grob-set-property! grob 'after-line-breaking
        (let ((log-staff (engrave-log-item "staff" 0 ""))
              (score engrave-log-score))
          (lambda (g)
            (let ((sys (ly:grob-system g)))
              (if (and (ly:grob? sys) (not (assq sys engrave-log-systems)))
                  (set! engrave-log-systems (acons sys score engrave-log-systems))))
            (log-staff g))))))))
#(define (engrave-log-page page)
   ;; The page breaker gives every system of a page its page number before the page is drawn: the systems
   ;; that carry this page's number are the ones on it. The first page's number comes with every page, so
   ;; that a first page holding no system (titles alone) is seen as such.
   (let ((number (ly:prob-property page 'page-number))
         (paper (ly:paper-book-paper (ly:prob-property page 'paper-book))))
     (ly:message "ENGRAVE-LOG first-page ~a" (ly:output-def-lookup paper 'first-page-number 1))
     (for-each (lambda (entry)
                 (if (eqv? (ly:grob-property (car entry) 'page-number #f) number)
                     (ly:message "ENGRAVE-LOG page ~a ~a" (engrave-log-system-name (cdr entry) (car entry)) number)))
               engrave-log-systems)))
\layout {
  \context { \Score \consists #engrave-log-engraver }
  \context { \Staff \consists #engrave-log-staff-engraver }
  \context { \Lyrics \consists #engrave-log-lyrics-engraver }
}
\paper {
  #(define make-footer
     (let ((footer (marked-up-headfoot 'oddFooterMarkup 'evenFooterMarkup)))
       (lambda (page) (engrave-log-page page) (footer page))))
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
ids=()
k=0
for entry in "$src"/*; do
    if [ -d "$entry" ]; then
        if [ ! -f "$entry/SOURCE.txt" ]; then
            echo "engrave_pages.sh: $entry has no SOURCE.txt; left out" >&2
            continue
        fi
        id=$(basename "$entry")
        main_name=$(sed -n 1p "$entry/SOURCE.txt")
        source_path=$(sed -n 2p "$entry/SOURCE.txt")
        commit=$(sed -n 3p "$entry/SOURCE.txt")
        changes=$(sed -n '4,$p' "$entry/SOURCE.txt" | tr '\t\n' '  ')
    else
        case $entry in *.ly) ;; *) continue ;; esac
        id=$(basename "$entry" .ly)
        main_name=$id.ly
        source_path=
        commit=
        changes=
        from=
    fi
    k=$((k + 1))
    ids+=("$id")
    piece=$set_dir/$id
    rm -rf "$piece"
    mkdir -p "$piece/source" "$work/$id/out"
    if [ -n "$source_path" ]; then
        # The files keep their relative paths, so that the main file finds what it includes.
        (cd "$entry" && find . -type f ! -name SOURCE.txt -exec cp --parents {} "$piece/source/" \;)
        if [ ! -f "$piece/source/$main_name" ]; then
            echo "engrave_pages.sh: $id: no $main_name beside its SOURCE.txt" >&2
            exit 1
        fi
        from=$(sed -n 's/^[[:space:]]*\\version[[:space:]]*"\([0-9.]*\)".*/\1/p' "$piece/source/$main_name" | head -1)
        if [ -z "$from" ]; then
            echo "engrave_pages.sh: $id: $main_name names no \\version" >&2
            exit 1
        fi
        while IFS= read -r -d '' f; do
            if grep -q '\\version' "$f"; then
                given=()
            else
                given=(-f "$from")
            fi
            if ! (cd "$(dirname "$f")" && convert-ly -e "${given[@]}" "$(basename "$f")" >>"$work/$id/convert.txt" 2>&1); then
                echo "engrave_pages.sh: $id: convert-ly failed on ${f#"$piece/source/"}:" >&2
                cat "$work/$id/convert.txt" >&2
                exit 1
            fi
            rm -f "$f~"
        done < <(find "$piece/source" -type f \( -name '*.ly' -o -name '*.ily' -o -name '*.lyi' \) -print0)
    else
        cp "$entry" "$piece/source/"
    fi
    main=$piece/source/$main_name
    if ! (cd "$work/$id" && lilypond -dinclude-settings="$work/log.ily" -dresolution=300 \
            -dpixmap-format=pnggray --png -I "$(dirname "$main")" -o "out/$id" "$main" >log.txt 2>&1); then
        echo "engrave_pages.sh: $id: lilypond failed:" >&2
        grep -iE 'error|warning' "$work/$id/log.txt" >&2 || true
        exit 1
    fi
    grep -iE 'warning|error' "$work/$id/log.txt" | sed "s|^|engrave_pages.sh: $id: |" >&2 || true
    # One page is drawn as ID.png, several as ID-page1.png, ID-page2.png...
    if [ -f "$work/$id/out/$id.png" ]; then
        pages=1
        cp "$work/$id/out/$id.png" "$piece/page1.png"
    else
        pages=$(find "$work/$id/out" -name "$id-page*.png" | wc -l)
        if [ -z "$source_path" ]; then
            echo "engrave_pages.sh: $id takes more than one page; a piece must fit on one" >&2
            exit 1
        fi
        cp "$work/$id/out/$id-page1.png" "$piece/page1.png"
    fi
    # One MIDI score is ID.midi; the next ones are ID-1.midi, ID-2.midi... Several are named score-1.mid,
    # score-2.mid... in the order of the file, as omr-dev names them.
    if [ ! -f "$work/$id/out/$id-1.midi" ]; then
        cp "$work/$id/out/$id.midi" "$piece/score.mid"
    else
        cp "$work/$id/out/$id.midi" "$piece/score-1.mid"
        for m in "$work/$id/out/$id"-*.midi; do
            n=${m##*-}
            cp "$m" "$piece/score-$((${n%.midi} + 1)).mid"
        done
    fi
    scan=$("$here/scan_page.sh" "$piece/page1.png" "$piece/scan1.jpg" "$k")
    python3 - "$work/$id/log.txt" "$work/$id/page1-log.txt" "$piece" "$main_name" "$id" "$version" "p1:$scan" \
        "$pages" "$source_path" "$commit" "$from" "$changes" >>"$manifest" <<'EOF'
import os, re, sys
from fractions import Fraction
log, page_log, piece, main_name, pid, version, scan, pages, source_path, commit, old, changes = sys.argv[1:]
systems = {}                  # (score, start moment) -> {'bars': set, 'staves': int, 'heads': int}
page_of = {}                  # (score, start moment) -> the page LilyPond put the system on
first_page = None


def system(name):
    score, _, start = name.partition(':')
    return int(score), Fraction(start)



lines = open(log, encoding='utf8', errors='replace').read().splitlines()
for line in lines:
    m = re.match(r'ENGRAVE-LOG first-page (\d+)$', line)
    if m:
        first_page = int(m.group(1))
        continue
    m = re.match(r'ENGRAVE-LOG page (\S+) (\d+)$', line)
    if m:
        if page_of.setdefault(system(m.group(1)), int(m.group(2))) != int(m.group(2)):
            sys.exit('engrave_pages.sh: %s: the system at %s is put on two pages' % (pid, m.group(1)))
        continue
    m = re.match(r'ENGRAVE-LOG (\w+) (\S+) (\d+) (\d)', line)
    if not m:
        continue
    kind, start, bar, hidden = m.group(1), m.group(2), int(m.group(3)), m.group(4) == '1'
    if start == 'none':
        continue
    s = systems.setdefault(system(start), {'bars': set(), 'staves': 0, 'heads': 0})
    if kind == 'staff':
        s['staves'] += 1
    else:
        # a rest's last field is the number of bars it fills: more than one for bars of rest compressed into one
        bars = int(line.split()[11]) if kind == 'rest' else 1
        s['bars'].update(range(bar, bar + max(bars, 1)))
        s['heads'] += kind == 'head' and not hidden
unplaced = [start for start in systems if start not in page_of]
if unplaced or first_page is None:
    sys.exit('engrave_pages.sh: %s: LilyPond named no page for the systems %s' % (pid, sorted(unplaced)))
kept = sorted(start for start in systems if page_of[start] == first_page)
if not kept:
    sys.exit('engrave_pages.sh: %s: the first page holds no system' % pid)
# The truth of a page is read from the file's first printed score and its MIDI.
if set(score for score, _ in kept) != {1}:
    sys.exit('engrave_pages.sh: %s: the first page holds systems of scores %s; its truth is read from the first '
             'score alone' % (pid, sorted(set(score for score, _ in kept))))
rows, last = [], 0
for n, start in enumerate(kept, 1):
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
# What the first page holds, for engrave_truth.py: the lines of its systems alone.
kept = set(kept)
with open(page_log, 'w', encoding='utf8') as f:
    for line in lines:
        m = re.match(r'ENGRAVE-LOG \S+ (\S+) ', line)
        if not m or m.group(1) == 'none' or system(m.group(1)) in kept:
            f.write(line + '\n')
source = os.path.join(piece, 'source')
sources = sorted(os.path.relpath(os.path.join(d, n), source) for d, _, names in os.walk(source) for n in names)
# A header field may stand in any of the piece's files; the main file's comes first.
text = '\n'.join(open(os.path.join(source, n), encoding='utf8', errors='replace').read()
                 for n in [main_name] + [n for n in sources if n != main_name])


def header(field):
    m = re.search(r'\b%s\s*=\s*"([^"]*)"' % field, text)
    return m.group(1) if m else ''


mids = sorted((n for n in os.listdir(piece) if n.endswith('.mid')), key=lambda n: (len(n), n))
files = ' '.join(['systems.tsv'] + ['source/' + n for n in sources] + mids + ['page1.png', 'scan1.jpg'])
size = sum(os.path.getsize(os.path.join(piece, f)) for f in files.split())
staves = sorted(set(r[4] for r in rows))
bars = 'LilyPond bar numbers %d-%d' % (rows[0][2], rows[-1][3])
if source_path:
    # Mutopia's headers name the licence in "license", older ones in "copyright".
    names = [('Creative Commons Attribution-ShareAlike', 'CC BY-SA'), ('Creative Commons Attribution', 'CC BY'),
             ('Public Domain', 'Public Domain')]
    given = header('license') or header('copyright')
    licence = next((short + given[given.find(long) + len(long):].split('(')[0].rstrip()
                    for long, short in names if long.lower() in given.lower()), given)
    print('\t'.join(['mutopia', pid, 'github.com/MutopiaProject/MutopiaProject', commit, source_path,
                     header('mutopiatitle') or header('title'), header('composer'), licence + ' (Mutopia)',
                     'LilyPond %s (after convert-ly)' % version, source_path, pages, '1', '1',
                     ','.join(map(str, staves)), bars + ('' if pages == '1' else ' (first page of %s)' % pages),
                     '', '{}', '2480x3508', files, scan, str(size),
                     'Source \\version %s upgraded with convert-ly before rendering; %d systems of page 1 read back '
                     'from LilyPond.%s' % (old, len(rows), ' ' + changes.strip() if changes.strip() else '')]))
else:
    m = re.search(r'^%\s*features:\s*(.*)$', text, re.M)
    features = m.group(1).strip() if m else ''
    print('\t'.join(['engraved', pid, '', '', main_name, header('title'), header('composer'),
                     'written for this set', 'LilyPond %s' % version, main_name, '1', '1', '1',
                     ','.join(map(str, staves)), bars, features, '{}', '2480x3508', files, scan, str(size),
                     '%d systems read back from LilyPond' % len(rows)]))
EOF
done
cp "$manifest" "$set_dir/manifest.tsv"
python3 "$set_dir/tools/truth.py" "$set_dir" --quiet
for id in "${ids[@]}"; do
    python3 "$here/engrave_truth.py" "$set_dir" "$id" "$work/$id/page1-log.txt" || true
done
echo "engrave_pages.sh: $k pieces in $set_dir"
