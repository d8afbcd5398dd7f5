#!/usr/bin/env python3
"""Scores the text lists written by omr_text against the truth of the omr-dev pages.

Usage:
    python3 score_text.py OMR_DEV_DIR OMR_TEXT_OUT [--list clusters|components] [--pages d01,d02] [--detail] [--errors]

Per system, the words of the first text list (or of the list given) that lie above the top staff (within five
line spacings of its top line and nearer to it than to the staff above) are compared with the system's chord
symbols (only words that begin with a root letter A-H: measure numbers and tempo words are no chord names),
and the words below each staff (nearer to it than to the next staff) with its lyric syllables:
the text rows below a staff are matched to its verses in order (each verse takes the row that shares the most
words with it, rows and verses kept in order; rows left over, such as dynamics, are not counted). Words
made of dashes only (lyric hyphens) are left out; truth texts are split at spaces; accents are folded on
both sides. The syllables are also scored with the words split at their hyphens ("(split)"): a lyric hyphen
set close to its syllables is read as part of one word.

Reported, per group of pages (clean pages and scans, calibration and held-out pieces apart) and per page
with --detail (--errors lists the rows that differ, truth | found): exact-word precision and recall (multiset matches per system and verse) and the character
accuracy 1 - edit distance / truth length over the verse and chord rows, for chord words and syllables.
Standard library only.
"""
import glob
import json
import os
import sys
import unicodedata
from collections import Counter, defaultdict

HELD_OUT = ('d03', 'd08', 'd11', 'd16', 'd19', 'd21')
CHORD_REACH = 5.0  # line spacings above the top line
CHORD_ROOTS = 'ABCDEFGH'  # a chord name starts with its root (measure numbers and tempo texts do not)


def fold(text):
    text = text.replace('\u00a0', ' ').replace('\u266f', '#').replace('\u266d', 'b').replace('\u2019', "'")
    text = text.replace('\u00df', 'ss')
    return ''.join(c for c in unicodedata.normalize('NFKD', text) if not unicodedata.combining(c))


def truth_chord(c):
    acc = {1: '#', -1: 'b', 2: '##', -2: 'bb'}
    text = c['root'] + acc.get(c.get('root_alter') or 0, '') + (c.get('kind_text') or '')
    if c.get('bass'):
        text += '/' + c['bass'] + acc.get(c.get('bass_alter') or 0, '')
    return fold(text.replace(' ', ''))


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            cur = min(row[j] + 1, row[j - 1] + 1, prev + (ca != cb))
            prev, row[j] = row[j], cur
    return row[-1]


class Tally:
    def __init__(self):
        self.n = Counter()

    def add(self, truth_words, cand_words):
        t, c = Counter(truth_words), Counter(cand_words)
        self.n['truth'] += sum(t.values())
        self.n['cand'] += sum(c.values())
        self.n['match'] += sum((t & c).values())
        truth_text, cand_text = ' '.join(truth_words), ' '.join(cand_words)
        self.n['chars'] += len(truth_text)
        self.n['errors'] += min(len(truth_text), edit_distance(truth_text, cand_text)) if truth_text else 0

    def merge(self, other):
        self.n.update(other.n)

    def figures(self):
        n = self.n
        p = n['match'] / n['cand'] if n['cand'] else (1.0 if not n['truth'] else 0.0)
        r = n['match'] / n['truth'] if n['truth'] else 1.0
        a = 1 - n['errors'] / n['chars'] if n['chars'] else 1.0
        return p, r, a

    def line(self):
        p, r, a = self.figures()
        return 'P %.3f R %.3f chars %.3f (%d truth, %d found, %d exact)' % (p, r, a, self.n['truth'], self.n['cand'], self.n['match'])


def line_at(points, x):
    """y of a staff line at column x, from its points (x, y), straight between them and beyond."""
    pts = sorted(points)
    if len(pts) == 1:
        return pts[0][1]
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        if x <= x1 or (x1, y1) == pts[-1]:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0) if x1 != x0 else y0
    return pts[-1][1]


def rows_of(words, spacing):
    """Groups words into text rows by their offset from the staff ('offset')."""
    rows = []
    for w in sorted(words, key=lambda w: w['offset']):
        if rows and abs(w['offset'] - rows[-1]['mid']) < 0.6 * spacing:
            rows[-1]['words'].append(w)
            rows[-1]['mid'] = sum(x['offset'] for x in rows[-1]['words']) / len(rows[-1]['words'])
        else:
            rows.append({'mid': w['offset'], 'words': [w]})
    for r in rows:
        r['words'].sort(key=lambda w: w['box'][0])
    return rows


def align_rows(rows, verses):
    """The row of every verse (or None): rows and verses in order, the most words matched."""
    n, m = len(rows), len(verses)
    gain = [[sum((Counter(w['text'] for w in rows[i]['words']) & Counter(verses[j])).values()) for j in range(m)] for i in range(n)]
    best = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            best[i][j] = max(best[i + 1][j], best[i][j + 1], gain[i][j] + best[i + 1][j + 1])
    out, i, j = [None] * m, 0, 0
    while i < n and j < m:
        if best[i][j] == gain[i][j] + best[i + 1][j + 1] and (gain[i][j] > 0 or best[i][j] == 0):
            out[j] = i
            i, j = i + 1, j + 1
        elif best[i][j] == best[i + 1][j]:
            i += 1
        else:
            j += 1
    return out


def score_page(truth, cand, list_name, errors=None, split_hyphens=False):
    staves = cand.get('staves', [])
    spacing = cand.get('spacing', 20) or 20
    words = []
    for line in cand.get(list_name, []):
        for w in line['words']:
            text = fold(w['text'])
            if text and text.strip('-') == '':
                continue
            parts = [p for p in text.split('-') if p] if split_hyphens else [text]
            for part in parts:
                words.append(dict(w, text=part))
    chords, lyrics = Tally(), Tally()
    # Zones: the words nearest (vertically) to a staff, above its top line or below its bottom line.
    zone = defaultdict(list)
    for w in words:
        mid = (w['box'][1] + w['box'][3]) / 2
        cx = (w['box'][0] + w['box'][2]) / 2
        best = None
        for i, s in enumerate(staves):
            top, bottom = line_at(s['top'], cx), line_at(s['bottom'], cx)
            if mid < top:
                d, where = top - mid, 'above'
            elif mid > bottom:
                d, where = mid - bottom, 'below'
            else:
                d, where = 0, 'inside'
            if best is None or d < best[0]:
                best = (d, i, where)
        if best is None:
            continue
        d, i, where = best
        s = staves[i]
        if where == 'above' and s['staff'] == 0 and d <= CHORD_REACH * spacing:
            if w['text'][:1] in CHORD_ROOTS:
                zone[('chords', s['system'])].append(w)
        elif where == 'above' and i > 0:
            prev = staves[i - 1]
            zone[('lyrics', prev['system'], prev['staff'])].append(dict(w, offset=mid - line_at(prev['bottom'], cx)))
        elif where == 'below':
            zone[('lyrics', s['system'], s['staff'])].append(dict(w, offset=d))
    truth_chords = defaultdict(list)
    for c in truth.get('chord_symbols', []):
        truth_chords[c['system']].append(truth_chord(c))
    truth_lyrics = defaultdict(list)
    for l in truth.get('lyrics', []):
        truth_lyrics[(l['system'], l['staff'], l['verse'])].extend(fold(l['text']).split())
    systems = sorted({s['system'] for s in staves} | set(truth_chords))
    if truth.get('chord_symbols'):
        for system in systems:
            cand_words = [w['text'] for w in sorted(zone.get(('chords', system), []), key=lambda w: w['box'][0])]
            chords.add(truth_chords.get(system, []), cand_words)
            if errors is not None and Counter(truth_chords.get(system, [])) != Counter(cand_words):
                errors.append('  chords %d: %s | %s' % (system, ' '.join(truth_chords.get(system, [])), ' '.join(cand_words)))
    if truth.get('lyrics'):
        keys = {(k[1], k[2]) for k in zone if k[0] == 'lyrics'} | {(k[0], k[1]) for k in truth_lyrics}
        for system, staff in sorted(keys):
            rows = rows_of(zone.get(('lyrics', system, staff), []), spacing)
            verses = sorted({k[2] for k in truth_lyrics if k[0] == system and k[1] == staff})
            texts = [truth_lyrics[(system, staff, v)] for v in verses]
            for v, row in zip(verses, align_rows(rows, texts)):
                cand_words = [w['text'] for w in rows[row]['words']] if row is not None else []
                t = truth_lyrics[(system, staff, v)]
                lyrics.add(t, cand_words)
                if errors is not None and t != cand_words:
                    errors.append('  verse %d/%d/%d: %s | %s' % (system, staff, v, ' '.join(t), ' '.join(cand_words)))
    return chords, lyrics


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        print(__doc__)
        return 2
    dev, out = args[0], args[1]
    list_name = 'clusters'
    pages_filter = None
    detail = '--detail' in args
    show_errors = '--errors' in args
    if '--list' in args:
        list_name = args[args.index('--list') + 1]
    if '--pages' in args:
        pages_filter = args[args.index('--pages') + 1].split(',')
    totals = defaultdict(lambda: (Tally(), Tally(), Tally()))
    for truth_path in sorted(glob.glob(os.path.join(dev, 'd*', 'truth-page*.json'))):
        piece = os.path.basename(os.path.dirname(truth_path))
        if pages_filter and not any(piece.startswith(p) for p in pages_filter):
            continue
        truth = json.load(open(truth_path, encoding='utf8'))
        if not truth.get('chord_symbols') and not truth.get('lyrics'):
            continue
        number = os.path.basename(truth_path)[len('truth-page'):-len('.json')]
        held = 'held-out' if piece.startswith(HELD_OUT) else 'calibration'
        for kind in ('clean', 'scan'):
            path = os.path.join(out, kind, piece, 'page%s.json' % number)
            cand = json.load(open(path, encoding='utf8')) if os.path.exists(path) else {}
            errors = [] if show_errors else None
            chords, lyrics = score_page(truth, cand, list_name, errors)
            _, split = score_page(truth, cand, list_name, None, True)
            group = totals['%s %s' % (kind, held)]
            group[0].merge(chords)
            group[1].merge(lyrics)
            group[2].merge(split)
            if detail:
                print('%-28s %-5s chords %s' % (piece + '/' + number, kind, chords.line()))
                print('%-28s %-5s lyrics %s' % ('', '', lyrics.line()))
            if errors:
                print('%s %s' % (piece + '/' + number, kind))
                print('\n'.join(errors))
    for name in sorted(totals):
        chords, lyrics, split = totals[name]
        print('%-22s chord words %s' % (name, chords.line()))
        print('%-22s syllables   %s' % ('', lyrics.line()))
        print('%-22s  (split)    %s' % ('', split.line()))
    return 0


if __name__ == '__main__':
    sys.exit(main())
