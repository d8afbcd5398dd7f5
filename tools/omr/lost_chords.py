#!/usr/bin/env python3
"""Sorts the chord symbols a recognised page set loses by cause, on the calibration pages only.

Usage:
    lost_chords.py SETDIR CANDDIR [--kind page|scan] [--list CAUSE] [--pieces d01,d02]

CANDDIR is what measure_pages.sh wrote. The held-out pieces (every third by number, as measure_pages.sh
splits them) are never read. Symbols are compared as score_page.py compares them: by (system, measure,
text). A truth symbol the candidate does not give is lost for the first cause that fits:
    wrong root       a left-over candidate symbol in the same measure whose root letter differs
    wrong accidental the same root letter, another sharp or flat on it
    wrong bass       root and suffix right, the slash bass differs or is missing or added
    wrong suffix     the root right, the rest differs
    wrong measure    a left-over candidate symbol of the same text one or two measures away in the system
    read as lyric    a candidate lyric syllable of the system spells the text
    missed           none of these
Candidate symbols left over after this are extra. --list CAUSE prints every symbol lost for that cause
(page, system, measure, truth and candidate text) so that it can be looked at on the page image.
"""
import argparse
import json
import os
import re
from collections import Counter, defaultdict
from dev_pages import calibration, measure_in_system


def norm(text):
    return str(text).replace(' ', '').replace('\u266f', '#').replace('\u266d', 'b')


def truth_text(c):
    acc = {1: '#', -1: 'b', 2: '##', -2: 'bb'}
    text = c['root'] + acc.get(c.get('root_alter') or 0, '') + (c.get('kind_text') or '')
    if c.get('bass'):
        text += '/' + c['bass'] + acc.get(c.get('bass_alter') or 0, '')
    return norm(text)


def split(text):
    """(letter, accidental, suffix, bass) of a normalised symbol."""
    m = re.match(r'^([A-Ga-g]?)(#{1,2}|b{1,2}(?![0-9]))?(.*?)(?:/(.*))?$', text)
    if not m:
        return ('', '', text, '')
    return (m.group(1).upper(), m.group(2) or '', m.group(3), m.group(4) or '')


def sort_page(truth, cand):
    unbarred = {i for i, s in enumerate(truth.get('systems') or []) if s.get('barlines_invisible')}
    t = [dict(system=c['system'], measure=measure_in_system(truth, c), text=truth_text(c))
         for c in truth.get('chord_symbols', []) if c['system'] not in unbarred]
    c = [dict(system=int(x['system']), measure=int(x['measure']), text=norm(x['text']))
         for x in cand.get('chord_symbols') or [] if int(x['system']) not in unbarred]
    key = lambda n: (n['system'], n['measure'], n['text'])
    left = Counter(key(n) for n in c)
    lost = []
    for n in t:
        if left[key(n)] > 0:
            left[key(n)] -= 1
        else:
            lost.append(n)
    extra = []
    for n in c:
        if left[key(n)] > 0:
            left[key(n)] -= 1
            extra.append(n)
    out = []
    # Same text one or two measures away first: a wrong measure must not be taken as a wrong text.
    rest = []
    for n in lost:
        m = None
        for d in (1, -1, 2, -2):
            m = next((x for x in extra if x['system'] == n['system'] and x['measure'] == n['measure'] + d
                      and x['text'] == n['text']), None)
            if m is not None:
                break
        if m is not None:
            extra.remove(m)
            out.append(('wrong measure', n, m))
        else:
            rest.append(n)
    lost, rest = rest, []
    for n in lost:
        same = [x for x in extra if x['system'] == n['system'] and x['measure'] == n['measure']]
        tl, ta, ts, tb = split(n['text'])
        m = None
        for x in same:  # the nearest reading first: same root, then same letter, then any
            cl, ca, cs, cb = split(x['text'])
            if cl == tl and ca == ta:
                m = x
                break
        if m is None:
            m = next((x for x in same if split(x['text'])[0] == tl), None)
        if m is None and same:
            m = same[0]
        if m is None:
            rest.append(n)
            continue
        extra.remove(m)
        cl, ca, cs, cb = split(m['text'])
        if cl != tl:
            cause = 'wrong root'
        elif ca != ta:
            cause = 'wrong accidental'
        elif cs == ts:
            cause = 'wrong bass'
        else:
            cause = 'wrong suffix'
        out.append((cause, n, m))
    syllables = defaultdict(set)
    for y in cand.get('lyrics') or []:
        syllables[int(y['system'])].add(norm(y.get('text', '')))
    for n in rest:
        out.append(('read as lyric' if n['text'] in syllables[n['system']] else 'missed', n, None))
    for m in extra:
        out.append(('extra', None, m))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('setdir')
    ap.add_argument('canddir')
    ap.add_argument('--kind', choices=('page', 'scan'), default='page')
    ap.add_argument('--list')
    ap.add_argument('--pieces')
    a = ap.parse_args()
    wanted = a.pieces.split(',') if a.pieces else None
    causes = Counter()
    by_piece = defaultdict(Counter)
    listed = []
    for piece in sorted(os.listdir(a.setdir)):
        if not calibration(piece) or not os.path.isdir(os.path.join(a.setdir, piece)) or \
                (wanted and not any(piece.startswith(w) for w in wanted)):
            continue
        for name in sorted(os.listdir(os.path.join(a.setdir, piece))):
            m = re.match(r'truth-page(\d+)\.json$', name)
            if not m:
                continue
            with open(os.path.join(a.setdir, piece, name)) as f:
                truth = json.load(f)
            if truth.get('partial') or not truth.get('chord_symbols'):
                continue
            path = os.path.join(a.canddir, piece, '%s%s.json' % (a.kind, m.group(1)))
            cand = {}
            if os.path.exists(path):
                with open(path) as f:
                    cand = json.load(f)
            for cause, n, c in sort_page(truth, cand):
                causes[cause] += 1
                by_piece[piece][cause] += 1
                if cause == a.list:
                    x = n or c
                    listed.append('%s/%s%s system %d measure %d: truth %s, candidate %s' % (
                        piece, a.kind, m.group(1), x['system'], x['measure'],
                        n['text'] if n else '-', c['text'] if c else '-'))
    for cause, k in causes.most_common():
        print('%-17s %d' % (cause, k))
    for piece, k in sorted(by_piece.items()):
        print('  %s: %s' % (piece, ', '.join('%s %d' % x for x in k.most_common())))
    for line in listed:
        print(line)


if __name__ == '__main__':
    main()
