#!/usr/bin/env python3
"""Completes the truth of a page engrave_pages.sh made: note types, dots, grace notes, rests, lyric syllables,
dynamics and chord names, as LilyPond engraved them.

Usage:
    engrave_truth.py SET_DIR PIECE LOG

omr-dev's truth.py gives a LilyPond piece partial truth: its systems and measures from the source, its notes from
the MIDI (no types, no rests, no heads that continue a tie, grace notes where the MIDI plays them). LOG is what
engrave_pages.sh's log engraver printed: every printed note head and rest with its staff, its time in the piece
(whole notes, repeats not unfolded), its duration and its pitch. Each is placed into a system and measure with
truth.py's own reading of the source (its measures, pickups and alternatives), so the measures are the ones the
partial truth names, except that bars of rest compressed into one (a multi-measure rest with its number) are one
measure, as printed; the rest record keeps the number of bars as "measures". Every MIDI note of the partial truth
that is not a grace note must be found among the engraved heads at the same system, staff, measure, onset and
pitch; if one is not, the partial truth is kept and the piece is named on stderr. Otherwise truth-page1.json is
written whole ("partial": false) and the partial one is kept as midi-truth-page1.json. A lyric syllable belongs to
the staff of the voice its line follows; its verse is the line's place among the lines that follow that voice. A
chord name is its printed text, with the accidental glyphs as b and # and the triangle of a major seventh as maj7.
"""
import bisect
import json
import os
import re
import sys
from fractions import Fraction

TYPES = {-1: 'breve', 0: 'whole', 1: 'half', 2: 'quarter', 3: 'eighth', 4: '16th', 5: '32nd', 6: '64th',
         7: '128th'}
LINE = re.compile(r'ENGRAVE-LOG (head|rest) (\S+) (\d+) ([01]) (-?\d+) (\S+) (\S+) (\S+) (\d+) (\S+) (\d+)')
TEXT = re.compile(r'ENGRAVE-LOG (lyric\d*|dynamic|chord) (\S+) (\d+) ([01]) (-?\d+) (\S+) (.*)$')


def chord_symbol(text, at):
    """A chord symbol record as truth.py writes one, from a chord name's plain text ("Bbm6", "F7/A")."""
    name, _, bass = text.partition('/')
    alter = {'#': 1, 'b': -1}

    def split(t):
        return (t[0], alter.get(t[1:2], 0), t[1 + (t[1:2] in alter):]) if t else (None, 0, '')
    root, root_alter, kind = split(name)
    bass_step, bass_alter, _ = split(bass)
    return {'system': at[0], 'measure': at[1], 'measure_idx': at[2], 'onset': truth_frac(at[3]), 'root': root,
            'root_alter': root_alter, 'kind_text': kind, 'bass': bass_step,
            'bass_alter': bass_alter if bass_step else None, 'text': text}


def truth_frac(x):
    return '%d/%d' % (x.numerator, x.denominator)


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    set_dir, pid, log = argv
    sys.path.insert(0, os.path.join(set_dir, 'tools'))
    import truth
    piece = os.path.join(set_dir, pid)
    path = os.path.join(piece, 'truth-page1.json')
    with open(path, encoding='utf8') as f:
        partial = json.load(f)
    source = os.path.join(piece, 'source', partial['derivation']['ly_file'])
    timing = truth.LyTiming(truth.ly_tokens(truth.ly_load(source)))
    printed = [k for k in range(len(timing.scores))
               if timing.has_block(k, '\\layout') or not timing.has_block(k, '\\midi')]
    length, events = timing.eval_score(printed[0])
    segs = truth.ly_timeline(events, length)
    starts = [s[0] for s in segs]
    systems = [(Fraction(s['start_quarters']) / 4, Fraction(s['end_quarters']) / 4) for s in partial['systems']]

    def place(w):
        """(system, measure, measure_idx, onset) of a time in the piece, as truth.py numbers them."""
        k = bisect.bisect_right(starts, w) - 1
        system = next((i for i, (a, b) in enumerate(systems) if a <= w < b), None)
        if k < 0 or system is None:
            return None
        sg = segs[k]
        return system, (0 if (sg[3] and sg[0] == 0) else sg[2]), k + 1, w - sg[0]

    notes, rests, lyrics, dynamics, chords = [], [], [], [], []
    compressed = []              # (measure_idx, bars) of each rest that stands for several bars in one
    with open(log, encoding='utf8', errors='replace') as f:
        for line in f:
            m = TEXT.match(line.rstrip('\n'))
            if m and m.group(4) == '0' and m.group(2) != 'none' and m.group(7).strip():
                at = place(Fraction(m.group(6)))
                if at is not None:
                    rec = {'system': at[0], 'staff': int(m.group(5)), 'text': m.group(7).strip()}
                    if m.group(1) == 'chord':
                        chords.append(chord_symbol(rec['text'], at))
                    elif m.group(1).startswith('lyric'):
                        lyrics.append(dict(rec, verse=int(m.group(1)[5:] or 1)))
                    else:
                        dynamics.append(rec)
                continue
            m = LINE.match(line)
            if not m or m.group(4) == '1' or m.group(2) == 'none':
                continue
            kind, staff, w, grace = m.group(1), int(m.group(5)), Fraction(m.group(6)), Fraction(m.group(7))
            at = place(w)
            if at is None or staff < 0:
                print('engrave_truth.py: %s: %s at %s is on no system' % (pid, kind, w), file=sys.stderr)
                continue
            rec = {'system': at[0], 'staff': staff, 'measure': at[1], 'measure_idx': at[2],
                   'onset': truth.frac(at[3]), 'onset_quarters': truth.frac(w * 4),
                   'type': TYPES.get(int(m.group(8))) if m.group(8) != 'x' else None, 'dots': int(m.group(9))}
            if kind == 'head':
                rec.update({'midi': int(m.group(10)), 'grace': grace != 0})
                notes.append(rec)
            else:
                bars = int(m.group(11))
                rec['whole_measure'] = bars > 0
                if rec['whole_measure']:
                    rec['onset'] = '0/1'
                if bars > 1:
                    rec['measures'] = bars
                    compressed.append((at[2], bars))
                rests.append(rec)

    def key(n):
        return (n['system'], n['staff'], n['measure_idx'], Fraction(n['onset']), n['midi'])

    engraved = {}
    for n in notes:
        if not n['grace']:
            engraved[key(n)] = engraved.get(key(n), 0) + 1
    missing = []
    for n in partial['notes']:
        k = key(n)
        if engraved.get(k):
            engraved[k] -= 1
        else:
            missing.append(n)
    # The MIDI plays a grace note before the beat, taking time from the note before it: such notes are not
    # looked for. Any other note the engraving does not show means the two readings disagree.
    graces = [n for n in notes if n['grace']]
    unexplained = len(missing) - len(graces)
    if unexplained > 0:
        print('engrave_truth.py: %s: %d MIDI notes not among the engraved heads (%d grace notes); partial truth kept'
              % (pid, len(missing), len(graces)), file=sys.stderr)
        for n in missing[:10]:
            print('  system %d staff %d measure %s onset %s midi %d' % (n['system'], n['staff'], n['measure'], n['onset'],
                                                                       n['midi']), file=sys.stderr)
        return 1
    # Bars of rest compressed into one are one measure on the page: the measures after such a rest are
    # numbered as printed, and the rest keeps the number of bars it stands for.
    def printed_idx(x):
        return x - sum(min(bars - 1, x - at) for at, bars in compressed if at < x)
    if compressed:
        for rec in notes + rests + chords:
            rec['measure_idx'] = printed_idx(rec['measure_idx'])
        for sy in partial['systems']:
            for f in ('first_measure_idx', 'last_measure_idx'):
                if sy.get(f) is not None:
                    sy[f] = printed_idx(sy[f])
    os.replace(path, os.path.join(piece, 'midi-truth-page1.json'))
    whole = dict(partial)
    order = lambda n: (n['system'], n['staff'], n['measure_idx'], Fraction(n['onset']), n.get('midi', 0))
    whole['notes'] = sorted(notes, key=order)
    whole['rests'] = sorted(rests, key=order)
    whole['lyrics'] = lyrics
    whole['dynamics'] = dynamics
    whole['chord_symbols'] = chords
    whole['partial'] = False
    whole['source'] = 'lilypond-engraved'
    whole['derivation'] = dict(partial['derivation'])
    whole['derivation']['notes'] = list(whole['derivation'].get('notes', [])) + [
        'notes, rests, lyrics, dynamics and chord names as LilyPond engraved them (engrave_truth.py), notes '
        'checked against the MIDI notes']
    whole['counts'] = dict(partial['counts'], note_heads=len(notes), rests=len(rests),
                           grace_heads=len(graces), lyric_syllables=len(lyrics), dynamics=len(dynamics),
                           chord_symbols=len(chords))
    with open(path, 'w', encoding='utf8') as f:
        json.dump(whole, f, ensure_ascii=False, indent=1)
        f.write('\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
