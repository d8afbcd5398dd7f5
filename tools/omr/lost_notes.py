#!/usr/bin/env python3
"""Sorts the notes a recognised page set loses by cause, on the calibration pages only.

Usage:
    lost_notes.py SETDIR CANDDIR [--kind page|scan] [--list CAUSE] [--pieces d01,d07]

CANDDIR is what measure_pages.sh wrote. The held-out pieces (every third by number, as measure_pages.sh
splits them) are never read. A truth note that the candidate does not give with the same
(system, staff, measure, onset, pitch, type, dots) is lost for the first cause that fits:
    wrong duration   same place and pitch, another type or dots (dots apart when the type is right)
    wrong pitch      a left-over candidate note at the same place, another pitch
    wrong onset      a left-over candidate note of the same pitch in the same measure, another onset
    wrong measure    a left-over candidate note of the same pitch and type in the next or previous measure
    missed head      none of these
Candidate notes left over after this are extra heads. Pages whose truth has no durations count only pitch,
onset and missed heads. --list CAUSE prints every note lost for that cause (page, system, staff, measure,
onset, truth and candidate values) so that it can be looked at on the page image.
"""
import argparse
import json
import os
import re
from collections import Counter, defaultdict
from dev_pages import calibration, measure_in_system, onset


def notes_of(truth, cand):
    unbarred = {i for i, s in enumerate(truth.get('systems') or []) if s.get('barlines_invisible')}
    t, c = [], []
    for n in truth['notes']:
        if n['system'] in unbarred:
            continue
        t.append(dict(system=n['system'], staff=n['staff'], measure=measure_in_system(truth, n),
                      onset=onset(n['onset']), midi=n['midi'], type=n.get('type'),
                      dots=0 if n.get('grace') else n.get('dots', 0), grace=bool(n.get('grace'))))
    for n in cand.get('notes') or []:
        if int(n['system']) in unbarred:
            continue
        c.append(dict(system=int(n['system']), staff=int(n['staff']), measure=int(n['measure']),
                      onset=onset(n['onset']), midi=int(n['midi']), type=n.get('type'),
                      dots=0 if n.get('grace') else int(n.get('dots', 0)), grace=bool(n.get('grace'))))
    return t, c


def take(pool, key, want):
    """Removes and returns the first candidate in pool[key] for which want() holds."""
    for i, n in enumerate(pool.get(key, [])):
        if want(n):
            return pool[key].pop(i)
    return None


def sort_page(truth, cand):
    partial = bool(truth.get('partial'))
    t, c = notes_of(truth, cand)
    full = (lambda n: (n['system'], n['staff'], n['measure'], n['onset'], n['midi'], n['type'], n['dots'])) \
        if not partial else (lambda n: (n['system'], n['staff'], n['measure'], n['onset'], n['midi']))
    left_c = Counter(full(n) for n in c)
    lost = []
    for n in t:
        if left_c[full(n)] > 0:
            left_c[full(n)] -= 1
        else:
            lost.append(n)
    extra = []
    for n in c:
        if left_c[full(n)] > 0:
            left_c[full(n)] -= 1
            extra.append(n)
    # The left-over candidates, by place.
    at_place = defaultdict(list)
    in_measure = defaultdict(list)
    for n in extra:
        at_place[(n['system'], n['staff'], n['measure'], n['onset'])].append(n)
        in_measure[(n['system'], n['staff'], n['measure'])].append(n)

    def drop(n):
        at_place[(n['system'], n['staff'], n['measure'], n['onset'])].remove(n)
        in_measure[(n['system'], n['staff'], n['measure'])].remove(n)

    out = []
    rest = []
    for n in lost:
        place = (n['system'], n['staff'], n['measure'], n['onset'])
        m = None if partial else take(at_place, place, lambda x: x['midi'] == n['midi'])
        if m is not None:
            in_measure[place[:3]].remove(m)
            cause = 'wrong dots' if m['type'] == n['type'] else 'wrong duration'
            out.append((cause, n, m))
        else:
            rest.append(n)
    lost, rest = rest, []
    for n in lost:
        m = take(in_measure, (n['system'], n['staff'], n['measure']),
                 lambda x: x['midi'] == n['midi'] and x['onset'] != n['onset'])
        if m is not None:
            at_place[(m['system'], m['staff'], m['measure'], m['onset'])].remove(m)
            out.append(('wrong onset', n, m))
        else:
            rest.append(n)
    lost, rest = rest, []
    for n in lost:
        place = (n['system'], n['staff'], n['measure'], n['onset'])
        m = take(at_place, place, lambda x: True)
        if m is not None:
            in_measure[place[:3]].remove(m)
            out.append(('wrong pitch', n, m))
        else:
            rest.append(n)
    lost, rest = rest, []
    for n in lost:
        m = None
        for d in (1, -1):
            m = take(in_measure, (n['system'], n['staff'], n['measure'] + d),
                     lambda x: x['midi'] == n['midi'] and (partial or x['type'] == n['type']))
            if m is not None:
                at_place[(m['system'], m['staff'], m['measure'], m['onset'])].remove(m)
                break
        if m is not None:
            out.append(('wrong measure', n, m))
        else:
            out.append(('missed head', n, None))
    for ns in in_measure.values():
        for m in ns:
            out.append(('extra head', None, m))
    return out


def describe(n):
    if n is None:
        return '-'
    g = ' grace' if n['grace'] else ''
    return f"m{n['measure']} @{n['onset']} midi {n['midi']} {n['type']}{'.' * n['dots']}{g}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('setdir')
    ap.add_argument('canddir')
    ap.add_argument('--kind', default='page', choices=('page', 'scan'))
    ap.add_argument('--list', default=None)
    ap.add_argument('--pieces', default=None)
    a = ap.parse_args()
    wanted = a.pieces.split(',') if a.pieces else None
    total = Counter()
    per_page = defaultdict(Counter)
    listed = []
    for piece in sorted(os.listdir(a.setdir)):
        if not calibration(piece) or not os.path.isdir(os.path.join(a.setdir, piece)) or \
                (wanted and not any(piece.startswith(w) for w in wanted)):
            continue
        folder = os.path.join(a.setdir, piece)
        for name in sorted(os.listdir(folder)):
            m = re.match(r'truth-page(\d+)\.json$', name)
            if not m:
                continue
            truth = json.load(open(os.path.join(folder, name), encoding='utf8'))
            path = os.path.join(a.canddir, piece, f'{a.kind}{m.group(1)}.json')
            cand = json.load(open(path, encoding='utf8')) if os.path.exists(path) else {}
            page = f'{piece}/{a.kind}{m.group(1)}'
            for cause, n, c in sort_page(truth, cand):
                total[cause] += 1
                per_page[page][cause] += 1
                if a.list == cause:
                    where = n or c
                    listed.append(f"{page} s{where['system']} st{where['staff']}  truth {describe(n)}  cand {describe(c)}")
    causes = ['wrong duration', 'wrong dots', 'wrong pitch', 'wrong onset', 'wrong measure', 'missed head', 'extra head']
    print('page'.ljust(34) + ''.join(c.rjust(15) for c in causes))
    for page, counts in sorted(per_page.items()):
        print(page[:33].ljust(34) + ''.join(str(counts[c]).rjust(15) for c in causes))
    print('total'.ljust(34) + ''.join(str(total[c]).rjust(15) for c in causes))
    for line in listed:
        print(line)


if __name__ == '__main__':
    main()
