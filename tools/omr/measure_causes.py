#!/usr/bin/env python3
"""Lists the wrong measures of recognised calibration pages with what differs, and counts the causes.

Usage:
    measure_causes.py DEV_DIR CAND_DIR [--pages d01,d02,...] [--quiet]
        DEV_DIR: the omr-dev page set (truth files); CAND_DIR: what measure_pages.sh wrote (OUT_DIR).
        Only calibration pieces are read (the split of measure_pages.sh: every third piece by number is held
        out); a held-out piece named in --pages is refused, since its per-measure differences must not be seen.
        --quiet prints only the counts.

A measure is keyed as score_page.py keys it (system, staff, measure inside the system) and is wrong when its
notes and rests differ from the truth's in any onset, pitch, type or dots. Each wrong measure gets one or more
causes, looked for in this order:
    bar lines       the staff of that system holds a different number of measures than the truth
                    (extra or missing bar line); its measures after the first that differs count here only
    pitch           a note missing or extra by pitch (heads lost or invented, wrong staff step)
    onset           the same pitches and values, at other onsets
    duration        a note at its onset and pitch with another type or dots
    rest missing / rest extra / rest value (at its onset, another type or dots) / whole-measure rest
                    (a whole-measure rest read as a timed rest or missed)
Grace notes count as notes. The measures of partial truth pages (engraved from LilyPond) are not scored.
"""
import glob
import json
import os
import sys
from collections import Counter, defaultdict
from dev_pages import held_out, measure_in_system
from dev_pages import onset as frac


def items(page, truth):
    """(system, staff, measure) -> {'n': Counter((onset, midi, type, dots)), 'r': Counter((onset, kind, dots))}"""
    out = defaultdict(lambda: {'n': Counter(), 'r': Counter()})
    for n in page.get('notes') or []:
        m = measure_in_system(truth, n) if truth is not None else int(n['measure'])
        dots = 0 if n.get('grace') else int(n.get('dots', 0) or 0)
        out[(int(n['system']), int(n['staff']), m)]['n'][(frac(n['onset']), int(n['midi']), n.get('type'), dots)] += 1
    for r in page.get('rests') or []:
        m = measure_in_system(truth, r) if truth is not None else int(r['measure'])
        whole = bool(r.get('whole_measure'))
        kind = 'measure' if whole else r.get('type')
        dots = 0 if whole else int(r.get('dots', 0) or 0)
        out[(int(r['system']), int(r['staff']), m)]['r'][(frac(r.get('onset', '0')), kind, dots)] += 1
    return out


def causes_of(t, c):
    found = []
    tp = Counter(k[1] for k in t['n'].elements())
    cp = Counter(k[1] for k in c['n'].elements())
    if tp != cp:
        found.append('pitch')
    else:
        tv = Counter((k[1], k[2], k[3]) for k in t['n'].elements())
        cv = Counter((k[1], k[2], k[3]) for k in c['n'].elements())
        to = Counter((k[0], k[1]) for k in t['n'].elements())
        co = Counter((k[0], k[1]) for k in c['n'].elements())
        if tv == cv and to != co:
            found.append('onset')
        elif to == co and tv != cv:
            found.append('duration')
        elif tv != cv:
            found.append('onset+duration')
    if t['r'] != c['r']:
        tr, cr = t['r'], c['r']
        if any(k[1] == 'measure' for k in tr) and not any(k[1] == 'measure' for k in cr):
            found.append('whole-measure rest')
        else:
            at_t = Counter(k[0] for k in tr.elements())
            at_c = Counter(k[0] for k in cr.elements())
            if at_t - at_c:
                found.append('rest missing')
            if at_c - at_t:
                found.append('rest extra')
            if not (at_t - at_c) and not (at_c - at_t):
                found.append('rest value')
    return found or ['other']


def describe(t, c):
    def show(d):
        ns = sorted(d['n'].elements())
        rs = sorted(d['r'].elements())
        return ' '.join('%s:%d%s%s' % (k[0], k[1], (k[2] or '?')[:3], '.' * k[3]) for k in ns) + \
            (' | rests ' + ' '.join('%s:%s%s' % (k[0], k[1], '.' * k[2]) for k in rs) if rs else '')
    return 'truth [%s]  read [%s]' % (show(t), show(c))


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    dev, cand = argv[0], argv[1]
    quiet = '--quiet' in argv
    prefixes = argv[argv.index('--pages') + 1].split(',') if '--pages' in argv else None
    if prefixes and any(held_out(p) for p in prefixes):
        print('measure_causes.py: held-out pieces are not listed measure by measure', file=sys.stderr)
        return 2
    totals = {'clean': Counter(), 'scan': Counter()}
    wrong = {'clean': 0, 'scan': 0}
    measures = {'clean': 0, 'scan': 0}
    for tpath in sorted(glob.glob(os.path.join(dev, '*', 'truth-page*.json'))):
        piece = os.path.basename(os.path.dirname(tpath))
        if held_out(piece) or (prefixes and not any(piece.startswith(p) for p in prefixes)):
            continue
        truth = json.load(open(tpath, encoding='utf8'))
        if truth.get('partial'):
            continue
        unbarred = {i for i, s in enumerate(truth['systems']) if s.get('barlines_invisible')}
        number = os.path.basename(tpath)[len('truth-page'):-len('.json')]
        for kind, stem in (('clean', 'page'), ('scan', 'scan')):
            path = os.path.join(cand, piece, '%s%s.json' % (stem, number))
            page = json.load(open(path, encoding='utf8')) if os.path.exists(path) else {}
            tm, cm = items(truth, truth), items(page, None)
            tcount, ccount = Counter(), Counter()
            for (s, st, m) in tm:
                tcount[(s, st)] = max(tcount[(s, st)], m + 1)
            for (s, st, m) in cm:
                ccount[(s, st)] = max(ccount[(s, st)], m + 1)
            lines = []
            for key in sorted(tm):
                if key[0] in unbarred:
                    continue
                measures[kind] += 1
                t, c = tm[key], cm.get(key, {'n': Counter(), 'r': Counter()})
                if t['n'] == c['n'] and t['r'] == c['r']:
                    continue
                wrong[kind] += 1
                s, st, m = key
                if tcount[(s, st)] != ccount[(s, st)]:
                    # The first differing measure of a staff with a wrong measure count is where the bar line is.
                    first = min(k[2] for k in tm if k[:2] == (s, st)
                                and (tm[k]['n'] != cm.get(k, {'n': None})['n']
                                     or tm[k]['r'] != cm.get(k, {'r': None})['r']))
                    found = ['bar lines %s' % ('extra' if ccount[(s, st)] > tcount[(s, st)] else 'missing')]
                    if m != first:
                        found = ['after ' + found[0]]
                else:
                    found = causes_of(t, c)
                for f in found:
                    totals[kind][f] += 1
                lines.append('  sys %d staff %d m %d: %s  %s' % (s, st, m, ', '.join(found), describe(t, c)))
            if lines and not quiet:
                print('%s/%s%s (%s)' % (piece, stem, number, kind))
                print('\n'.join(lines))
    for kind in ('clean', 'scan'):
        print('== %s: %d of %d measures wrong; causes (a measure may have several):' % (kind, wrong[kind], measures[kind]))
        for cause, n in totals[kind].most_common():
            print('  %-24s %d' % (cause, n))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
