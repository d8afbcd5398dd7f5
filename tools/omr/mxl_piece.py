#!/usr/bin/env python3
"""Writes a piece in a compact text form as MusicXML, for engraving by a program that reads MusicXML.

    mxl_piece.py PIECE.txt OUT.musicxml

The text form, one statement a line ('#' starts a comment line):

    title Evening Song
    composer Written for this set
    features lyrics, triplets, ties
    part Voice 1                 a part: its name (no spaces) and its number of staves
    part Piano 2
    clef Piano 2 bass            the clef a staff starts with (treble, bass, alto, tenor, treble8); treble else
    key -3                       the key the piece starts in, as fifths (-3 = three flats), optional mode
    time 3/4
    partial 4                    a pickup of that length before bar 1
    music Voice 1 1 | ...        the notes of voice 1 of staff 1 of the part (several lines of one voice join)
    lyrics Voice 1 1 1 | ...     the syllables of verse 1 under that voice
    chords Voice 1 1 | ...       chord symbols at the onsets of that voice's notes and rests

Music (LilyPond-like, absolute pitches): c' is middle C, c the octave below, c'' above; is / es after the
letter sharpen / flatten (cis', bes, ees', as, eses); a duration 1 2 4 8 16 32 with dots follows, else the last
one holds. r4 is a rest, s4 an invisible rest, R1 a rest filling the bar. <c' e' g'>4 is a chord. After a note:
~ ties it to the next, ( and ) start and end a slur, \\! ends a hairpin. Before a note: \\p \\mf \\ff ... put a
dynamic under it, \\< \\> start a hairpin there, \\grace makes it a slashed grace note (it takes no time and
gets no syllable; give the next note its duration), \\arpeggio draws an arpeggio sign before the chord,
\\fermata puts a fermata over it, \\tempo Poco_piu_mosso writes that text above it (_ for spaces), \\ottava starts
a line of 8va over it (the notes sound as written, drawn an octave lower) and \\ottava0 after a note ends the line.
A ! after a pitch (fis'! or <c'! e'>) prints its accidental even where the key and the bar already give it.
\\tuplet 3/2 { c'8 d' e' } plays three in the time of two (5/4, 6/4, 7/4 ... too); \\hiddentuplet 6/4 { ... } is
drawn without its number and bracket. | checks that a bar is full. \\key -2, \\time 6/8, \\clef bass change from
the next note (a clef change may stand inside a bar; \\time 4/4 hidden: a metre that is not printed, as in a
recitative); \\break ends the system with this bar. \\text pizz. prints words above the next note (_ stands for a
space).
\\staff 2 puts the voice's next notes on staff 2 of its part (beams may cross between the staves), \\staff 1 back.
After a note's duration: -. staccato, -> accent, -^ strong accent, -- tenuto (c'8-. <c' e'>4->); [ after a note
starts a beam and ] after a note ends it (c'16[ d' e' f'] g'8[ a']; a piece that uses them marks all its beams,
since how the engraver beams the notes left unmarked is not to be relied on). Before a note: \\trill, \\mordent,
\\prall (inverted mordent), \\turn put that ornament over it (\\trillsharp, \\trillflat, \\trillnatural: a trill with
that accidental printed over its sign); \\ped starts a pedal line under it (Ped. and a line),
\\pedup ends it there. \\repeatstart before a bar's first note and \\repeatend after its last note draw repeat
signs; \\ending 1 before a bar's first note starts a first ending, \\endingstop after the last note of an ending
closes it with a hook, \\endingopen leaves it open.
\\segno and \\coda before a note print those signs above it (the jumps themselves are words:
\\text D.S._al_Coda).
"time 4/4 hidden" starts the piece with a time signature that is not printed.
"staffsize 5.6" draws the staves 5.6 mm high (7.06 mm else).
Lyrics: syllables in order on the notes that start a sound (not on rests nor on tied-to notes); "--" between
two syllables joins them into a word, "__" holds the last syllable, "_" leaves a note without a syllable.
Chords: one symbol per note or rest of the voice, in order ("_" for none): C, Cm, C7, Cm7, Cmaj7, Cdim, Cdim7,
Cm7b5, Csus4, C7sus4, C6, C9, Cm9, Cmaj9, C7b9, C7#9, Caug, with a slash bass as in C/E; flats and sharps as
Bb, F#. A held note may carry several symbols joined by commas, each after the first with @ and how many
quarters after the note's start it stands: Eb,Abm6@1,Eb@2 over a dotted half.
Beams, stems and spacing are left to the engraver.
Standard library only.
"""
import re
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

DIV = 96  # divisions of a quarter note: halves down to 32nds, in triplets too; more for tuplets of 5 or 7
STEPS = 'cdefgab'
SHARP_ORDER = 'FCGDAEB'
TYPES = {1: 'whole', 2: 'half', 4: 'quarter', 8: 'eighth', 16: '16th', 32: '32nd', 64: '64th'}
DYNAMICS = {'ppp', 'pp', 'p', 'mp', 'mf', 'f', 'ff', 'fff', 'sf', 'sfz', 'fp'}
CLEFS = {'treble': ('G', 2, 0), 'bass': ('F', 4, 0), 'alto': ('C', 3, 0), 'tenor': ('C', 4, 0),
         'treble8': ('G', 2, -1)}
KINDS = [  # suffix, MusicXML kind, text shown
    ('maj7', 'major-seventh', 'maj7'), ('m7b5', 'half-diminished', 'm7b5'), ('dim7', 'diminished-seventh', 'dim7'),
    ('sus4', 'suspended-fourth', 'sus4'), ('sus2', 'suspended-second', 'sus2'), ('m7', 'minor-seventh', 'm7'),
    ('m6', 'minor-sixth', 'm6'), ('dim', 'diminished', 'dim'), ('aug', 'augmented', 'aug'),
    ('m', 'minor', 'm'), ('7', 'dominant', '7'), ('9', 'dominant-ninth', '9'), ('6', 'major-sixth', '6'),
    ('', 'major', ''), ('7b9', 'dominant', '7b9'), ('7#9', 'dominant', '7#9'), ('m9', 'minor-ninth', 'm9'),
    ('maj9', 'major-ninth', 'maj9'), ('7sus4', 'suspended-fourth', '7sus4')]
# degrees written beside the kind: (value, alter, type)
DEGREES = {'7b9': [(9, -1, 'add')], '7#9': [(9, 1, 'add')], '7sus4': [(7, 0, 'add')]}


class PieceError(Exception):
    pass


def parse_pitch(tok):
    m = re.fullmatch(r"([a-g])((?:is|es|s)*)([',]*)", tok)
    if not m:
        raise PieceError('not a pitch: %r' % tok)
    letter, acc, octs = m.groups()
    alter = acc.count('is') - acc.count('es')
    if acc == 's' or (acc.startswith('s') and letter in 'ea'):  # as, es: a flat, e flat
        alter = -(acc.count('s') - acc.count('is'))
    octave = 3 + octs.count("'") - octs.count(',')
    return letter.upper(), alter, octave


def duration_of(den, dots):
    d = Fraction(1, den)
    total, part = d, d
    for _ in range(dots):
        part /= 2
        total += part
    return total


class Event:
    def __init__(self, kind, pitches, den, dots, scale):
        self.kind = kind              # 'note', 'rest', 'space', 'bar-rest'
        self.pitches = pitches        # [(step, alter, octave)]
        self.den, self.dots = den, dots
        self.scale = scale            # tuplet: (actual, normal) or None
        self.tie_start = self.tie_stop = False
        self.slur = []                # 'start' / 'stop'
        self.dynamics = []
        self.wedges = []              # 'crescendo', 'diminuendo', 'stop'
        self.tuplet = []              # 'start' / 'stop'
        self.hidden_tuplet = False    # tuplet drawn without number and bracket
        self.staff = None             # the staff of the part the note stands on, if not its voice's
        self.lyrics = {}              # verse -> (text, syllabic, extend)
        self.harmony = None
        self.changes = []             # ('key', fifths, mode) / ('time', beats, type) / ('clef', name)
        self.brk = False
        self.grace = False            # a grace note before the next note (slashed, takes no time)
        self.arpeggio = False         # an arpeggio sign before the chord
        self.texts = []               # words printed above the note (pizz., arco, a tempo ...)
        self.fermata = False
        self.words = None             # a text above the note (a tempo or a change of tempo)
        self.ottava = None            # 'start' / 'stop' of a line of 8va
        self.shown = set()            # pitches whose accidental is printed even where it is not needed
        self.articulations = []       # staccato, accent, strong-accent, tenuto
        self.ornaments = []           # trill-mark, mordent, inverted-mordent, turn; ('accidental-mark', 'sharp')
        self.pedal = []               # 'start' / 'stop'
        self.beam = None              # 'begin' / 'continue' / 'end' where beams are marked
        self.barlines = []            # ('repeat', 'forward' / 'backward') / ('ending', number, type)
        self.signs = []               # 'segno' / 'coda' printed above the note

    def length(self, bar=None):
        if self.kind == 'bar-rest':
            return bar
        if self.grace:
            return Fraction(0)
        d = duration_of(self.den, self.dots)
        if self.scale:
            d = d * self.scale[1] / self.scale[0]
        return d


def tokenize(text):
    return re.findall(r'<[^>]*>[\d.]*(?:-[.>^-])*|\\(?:hidden)?tuplet\s+\d+/\d+|\\staff\s+\d+|\\text\s+[^\s{}|~()\\]+|'
                      r'\\[a-z]+\s+-?\d+(?:/\d+)?(?:\s+(?:major|minor|hidden))?|'
                      r'\\clef\s+\w+|\\tempo\s+\S+|\\[a-z<>!]+\d?|\{|\}|\||~|\(|\)|\[|\]|[^\s{}|~()\[\]\\]+', text)


ARTICULATIONS = {'.': 'staccato', '>': 'accent', '^': 'strong-accent', '-': 'tenuto'}
ORNAMENTS = {'trill': 'trill-mark', 'mordent': 'mordent', 'prall': 'inverted-mordent', 'turn': 'turn'}
TRILL_ACCIDENTALS = {'trillsharp': 'sharp', 'trillflat': 'flat', 'trillnatural': 'natural'}


def parse_music(text, where):
    events, pending, den, scale, hidden, staff = [], [], 4, None, False, None
    beamed = False  # inside a beam marked with [ ]
    bars = []  # index of the event a bar check follows
    for tok in tokenize(text):
        m = re.fullmatch(r'\\(hidden)?tuplet\s+(\d+)/(\d+)', tok)
        if m:
            scale = (int(m.group(2)), int(m.group(3)))
            hidden = bool(m.group(1))
            pending.append('tuplet-start')
            continue
        if tok == '{':
            continue
        if tok == '}':
            if not scale or not events:
                raise PieceError('%s: } without a tuplet' % where)
            events[-1].tuplet.append('stop')
            scale = None
            continue
        m = re.fullmatch(r'\\staff\s+(\d+)', tok)
        if m:
            staff = int(m.group(1))
            continue
        if tok == '|':
            bars.append(len(events))
            continue
        if tok == '~':
            events[-1].tie_start = True
            continue
        if tok in ('(', ')'):
            events[-1].slur.append('start' if tok == '(' else 'stop')
            continue
        m = re.fullmatch(r'\\key\s+(-?\d+)(?:\s+(major|minor))?', tok)
        if m:
            pending.append(('key', int(m.group(1)), m.group(2) or 'major'))
            continue
        m = re.fullmatch(r'\\time\s+(\d+)/(\d+)(\s+hidden)?', tok)
        if m:
            pending.append(('time', int(m.group(1)), int(m.group(2))) + (('hidden',) if m.group(3) else ()))
            continue
        m = re.fullmatch(r'\\text\s+(\S+)', tok)
        if m:
            pending.append(('text', m.group(1).replace('_', ' ')))
            continue
        m = re.fullmatch(r'\\clef\s+(\w+)', tok)
        if m:
            if m.group(1) not in CLEFS:
                raise PieceError('%s: unknown clef %s' % (where, m.group(1)))
            pending.append(('clef', m.group(1)))
            continue
        if tok == '\\break':
            events[-1].brk = True
            continue
        if tok == '\\ottava0':
            events[-1].ottava = 'stop'
            continue
        if tok in ('[', ']'):
            if not events or events[-1].kind != 'note' or (tok == '[') == beamed:
                raise PieceError('%s: %s out of place' % (where, tok))
            events[-1].beam = 'begin' if tok == '[' else 'end'
            beamed = tok == '['
            continue
        if tok == '\\repeatend':
            events[-1].barlines.append(('repeat', 'backward'))
            continue
        if tok in ('\\endingstop', '\\endingopen'):
            events[-1].barlines.append(('ending', None, 'stop' if tok == '\\endingstop' else 'discontinue'))
            continue
        m = re.fullmatch(r'\\ending\s+(\d+)', tok)
        if m:
            pending.append(('barline', ('ending', m.group(1), 'start')))
            continue
        if tok in ('\\segno', '\\coda'):
            pending.append(('sign', tok[1:]))
            continue
        if tok == '\\repeatstart':
            pending.append(('barline', ('repeat', 'forward')))
            continue
        if tok in ('\\ped', '\\pedup'):
            pending.append(('pedal', 'start' if tok == '\\ped' else 'stop'))
            continue
        if tok[1:] in ORNAMENTS:
            pending.append(('ornament', ORNAMENTS[tok[1:]]))
            continue
        if tok[1:] in TRILL_ACCIDENTALS:
            pending.append(('ornament', 'trill-mark'))
            pending.append(('ornament', ('accidental-mark', TRILL_ACCIDENTALS[tok[1:]])))
            continue
        m = re.fullmatch(r'\\tempo\s+(\S+)', tok)
        if m:
            pending.append(('words', m.group(1).replace('_', ' ')))
            continue
        if tok == '\\!':
            events[-1].wedges.append('stop')
            continue
        if tok in ('\\<', '\\>'):
            pending.append(('wedge', 'crescendo' if tok == '\\<' else 'diminuendo'))
            continue
        if tok in ('\\grace', '\\arpeggio', '\\fermata', '\\ottava'):
            pending.append((tok[1:],))
            continue
        if tok.startswith('\\') and tok[1:] in DYNAMICS:
            pending.append(('dynamic', tok[1:]))
            continue
        m = re.fullmatch(r'(<[^>]*>|[a-g][a-z]*[\',]*!?|[rsR])(\d*)(\.*)((?:-[.>^-])*)', tok)
        if not m:
            raise PieceError('%s: cannot read %r' % (where, tok))
        head, d, dots, arts = m.groups()
        if d:
            den = int(d)
            if den not in TYPES:
                raise PieceError('%s: no duration %s' % (where, d))
        if head == 'R':
            ev = Event('bar-rest', [], den, len(dots), None)
        elif head in 'rs':
            ev = Event('rest' if head == 'r' else 'space', [], den, len(dots), scale)
        else:
            written = head[1:-1].split() if head.startswith('<') else [head]
            ev = Event('note', [parse_pitch(p.rstrip('!')) for p in written], den, len(dots), scale)
            ev.shown = set(parse_pitch(p[:-1]) for p in written if p.endswith('!'))
        ev.hidden_tuplet = bool(scale) and hidden
        ev.staff = staff
        ev.articulations = [ARTICULATIONS[a] for a in arts[1::2]]
        if beamed and ev.kind == 'note':
            ev.beam = 'continue'
        for p in pending:
            if p == 'tuplet-start':
                ev.tuplet.append('start')
            elif p[0] == 'wedge':
                ev.wedges.append(p[1])
            elif p[0] == 'dynamic':
                ev.dynamics.append(p[1])
            elif p[0] == 'grace':
                if ev.kind != 'note' or scale:
                    raise PieceError('%s: \\grace before a rest or inside a tuplet' % where)
                ev.grace = True
            elif p[0] == 'arpeggio':
                ev.arpeggio = True
            elif p[0] == 'text':
                ev.texts.append(p[1])
            elif p[0] == 'fermata':
                ev.fermata = True
            elif p[0] == 'ottava':
                ev.ottava = 'start'
            elif p[0] == 'words':
                ev.words = p[1]
            elif p[0] == 'barline':
                ev.barlines.append(p[1])
            elif p[0] == 'pedal':
                ev.pedal.append(p[1])
            elif p[0] == 'ornament':
                ev.ornaments.append(p[1])
            elif p[0] == 'sign':
                ev.signs.append(p[1])
            else:
                ev.changes.append(p)
        pending = []
        if events and events[-1].tie_start:
            ev.tie_stop = True
        events.append(ev)
    return events, bars


class Voice:
    def __init__(self, part, staff, number):
        self.part, self.staff, self.number = part, staff, number
        self.text = ''
        self.lyrics = {}   # verse -> text
        self.chords = ''


def parse_piece(path):
    head = {'title': '', 'composer': '', 'features': ''}
    parts, clefs, voices = [], {}, {}
    key, time, partial = (0, 'major'), (4, 4), None
    head['staffsize'] = '7.05556'
    for n, line in enumerate(open(path, encoding='utf8'), 1):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        word, _, rest = line.partition(' ')
        rest = rest.strip()
        where = '%s:%d' % (path, n)
        if word in head:
            head[word] = rest
        elif word == 'part':
            name, staves = rest.split()
            parts.append((name, int(staves)))
        elif word == 'clef':
            name, staff, clef = rest.split()
            clefs[(name, int(staff))] = clef
        elif word == 'key':
            f = rest.split()
            key = (int(f[0]), f[1] if len(f) > 1 else 'major')
        elif word == 'time':
            f = rest.split()
            if len(f) > 2 or (len(f) == 2 and f[1] != 'hidden'):
                raise PieceError('%s: cannot read time %s' % (where, rest))
            b, t = f[0].split('/')
            time = (int(b), int(t)) + (('hidden',) if len(f) == 2 else ())
        elif word == 'partial':
            m = re.fullmatch(r'(\d+)(\.*)', rest)
            partial = duration_of(int(m.group(1)), len(m.group(2)))
        elif word in ('music', 'lyrics', 'chords'):
            f = rest.split(None, 4 if word == 'lyrics' else 3)
            name, staff, number = f[0], int(f[1]), int(f[2])
            v = voices.setdefault((name, staff, number), Voice(name, staff, number))
            if word == 'music':
                v.text += ' ' + f[3]
            elif word == 'chords':
                v.chords += ' ' + f[3]
            else:
                v.lyrics[int(f[3])] = v.lyrics.get(int(f[3]), '') + ' ' + f[4]
        else:
            raise PieceError('%s: unknown statement %s' % (where, word))
    names = [p[0] for p in parts]
    for (name, staff, number) in voices:
        if name not in names:
            raise PieceError('%s: voice of unknown part %s' % (path, name))
    return head, parts, clefs, voices, key, time, partial


def attach_lyrics(events, verse, text, where):
    sylls = text.replace('|', ' ').split()
    targets = [e for e in events if e.kind == 'note' and not e.tie_stop and not e.grace]
    k, i = 0, 0
    while i < len(sylls):
        s = sylls[i]
        if s in ('--', '__'):
            raise PieceError('%s: verse %d: %s without a syllable before it' % (where, verse, s))
        if k >= len(targets):
            raise PieceError('%s: verse %d has more syllables than notes' % (where, verse))
        joined = i + 1 < len(sylls) and sylls[i + 1] == '--'
        held = i + 1 < len(sylls) and sylls[i + 1] == '__'
        if s != '_':
            prev = targets[k - 1].lyrics.get(verse) if k else None
            cont = prev is not None and prev[1] in ('begin', 'middle')
            syllabic = ('middle' if joined else 'end') if cont else ('begin' if joined else 'single')
            targets[k].lyrics[verse] = (s, syllabic, held)
        k += 1
        i += 2 if (joined or held) else 1


def attach_chords(events, text, where):
    syms = text.replace('|', ' ').split()
    targets = [e for e in events if e.kind != 'space' and not e.tie_stop and not e.grace]
    if len(syms) > len(targets):
        raise PieceError('%s: more chord symbols than notes and rests' % where)
    for e, entry in zip(targets, syms):
        if entry == '_':
            continue
        e.harmony = []
        for k, s in enumerate(entry.split(',')):
            m = re.fullmatch(r'([A-G])([b#]?)([^/@]*)(?:/([A-G])([b#]?))?(?:@(\d+(?:/\d+)?))?', s)
            if not m or (m.group(6) is None) != (k == 0):
                raise PieceError('%s: cannot read chord %s' % (where, s))
            kind = [k for k in KINDS if k[0] == m.group(3)]
            if not kind:
                raise PieceError('%s: no chord kind %s' % (where, m.group(3)))
            offset = Fraction(m.group(6) or 0) / 4
            if k and not 0 < offset < e.length():
                raise PieceError('%s: chord %s falls outside its note' % (where, s))
            e.harmony.append((m.group(1), {'b': -1, '#': 1, '': 0}[m.group(2)], kind[0],
                              (m.group(4), {'b': -1, '#': 1, '': 0}[m.group(5) or '']) if m.group(4) else None,
                              offset))


def split_bars(events, checks, bar_len, partial, where):
    """Cuts the events of one voice into bars; time changes are read from the events. checks holds the
    number of events before each bar check, where a bar must have just ended."""
    bars, cur, filled = [], [], Fraction(0)
    length = partial if partial else bar_len
    ends = set()
    for e in events:
        for c in e.changes:
            if c[0] == 'time':
                if filled:
                    raise PieceError('%s: time change inside a bar' % where)
                bar_len = Fraction(c[1], c[2])
                length = bar_len if not (partial and not bars) else length
        n = e.length(length)
        if e.kind == 'bar-rest' and filled:
            raise PieceError('%s: R inside a bar' % where)
        cur.append(e)
        filled += n
        if filled > length:
            raise PieceError('%s: bar %d overfull (%s of %s)' % (where, len(bars) + 1, filled, length))
        if filled == length:
            bars.append((cur, length))
            ends.add(sum(len(b[0]) for b in bars))
            cur, filled, length = [], Fraction(0), bar_len
    if cur:
        raise PieceError('%s: last bar not full (%s of %s)' % (where, filled, length))
    for k in checks:
        if k and k not in ends:
            raise PieceError('%s: bar check after event %d (%s) falls inside a bar' %
                             (where, k, ' '.join('%s%d' % (e.kind[0], e.den) for e in events[max(0, k - 3):k])))
    return bars


def fifths_alters(fifths):
    alters = {}
    if fifths > 0:
        for s in SHARP_ORDER[:fifths]:
            alters[s] = 1
    else:
        for s in SHARP_ORDER[::-1][:-fifths]:
            alters[s] = -1
    return alters


def sub(el, tag, value=None, **attrs):
    e = ET.SubElement(el, tag, {k.replace('_', '-'): str(v) for k, v in attrs.items()})
    if value is not None:
        e.text = str(value)
    return e


def write(path, out):
    head, parts, clefs, voices, key, time, partial = parse_piece(path)
    global DIV
    bar_len = Fraction(time[0], time[1])
    cut = {}
    for vk, v in voices.items():
        where = '%s: %s staff %d voice %d' % (path, *vk)
        events, checks = parse_music(v.text, where)
        for verse, text in sorted(v.lyrics.items()):
            attach_lyrics(events, verse, text, where)
        if v.chords.strip():
            attach_chords(events, v.chords, where)
        cut[vk] = split_bars(events, checks, bar_len, partial, where)
    counts = set(len(b) for b in cut.values())
    if len(counts) != 1:
        raise PieceError('%s: voices hold different numbers of bars: %s' %
                         (path, {'%s/%d/%d' % k: len(b) for k, b in cut.items()}))
    nbars = counts.pop()
    # divisions of a quarter that count every duration in whole numbers (96 unless tuplets of 5 or 7)
    DIV = 96
    for bars in cut.values():
        for evs, length in bars:
            for e in evs:
                q = e.length(length) * 4 * DIV
                DIV *= q.denominator
    breaks = set(i for b in cut.values() for i, (evs, _) in enumerate(b) if any(e.brk for e in evs))

    root = ET.Element('score-partwise', version='3.1')
    work = sub(root, 'work')
    sub(work, 'work-title', head['title'])
    ident = sub(root, 'identification')
    sub(ident, 'creator', head['composer'], type='composer')
    defaults = sub(root, 'defaults')
    scaling = sub(defaults, 'scaling')
    sub(scaling, 'millimeters', head['staffsize'])
    sub(scaling, 'tenths', '40')
    layout = sub(defaults, 'page-layout')
    sub(layout, 'page-height', '1683.36')
    sub(layout, 'page-width', '1190.88')
    credit = sub(root, 'credit', page='1')
    sub(credit, 'credit-words', head['title'], default_x='595', default_y='1627', justify='center',
        valign='top', font_size='22')
    if head['composer']:
        credit = sub(root, 'credit', page='1')
        sub(credit, 'credit-words', head['composer'], default_x='1134', default_y='1560', justify='right',
            valign='bottom', font_size='10')
    plist = sub(root, 'part-list')
    for k, (name, staves) in enumerate(parts, 1):
        sp = sub(plist, 'score-part', id='P%d' % k)
        sub(sp, 'part-name', name.replace('_', ' '))
    for k, (name, staves) in enumerate(parts, 1):
        pel = sub(root, 'part', id='P%d' % k)
        pvoices = sorted(vk for vk in cut if vk[0] == name)
        number = {vk: (vk[1] - 1) * 4 + vk[2] for vk in pvoices}
        fifths = key[0]
        for b in range(nbars):
            mel = sub(pel, 'measure', number=str(b if partial else b + 1))
            if b == 0 and partial:
                mel.set('implicit', 'yes')
            if b > 0 and (b - 1) in breaks:
                sub(mel, 'print', new_system='yes')
            marks = [m for vk in pvoices for e in cut[vk][b][0] for m in e.barlines]
            left = [m for m in marks if m[0] == 'repeat' and m[1] == 'forward' or m[0] == 'ending' and m[2] == 'start']
            right = [m for m in marks if m not in left]
            if left:
                write_barline(mel, 'left', left)
            length = cut[pvoices[0]][b][1]
            # changes at the start of the bar, from any voice of the part
            starts = {}
            for vk in pvoices:
                for c in cut[vk][b][0][0].changes:
                    starts[(c[0], vk[1] if c[0] == 'clef' else 0)] = c
            if b == 0 or starts:
                attrs = sub(mel, 'attributes')
                if b == 0:
                    sub(attrs, 'divisions', DIV)
                if b == 0 or ('key', 0) in starts:
                    c = starts.get(('key', 0), ('key',) + key)
                    fifths = c[1]
                    kel = sub(attrs, 'key')
                    sub(kel, 'fifths', c[1])
                    sub(kel, 'mode', c[2])
                if b == 0 or ('time', 0) in starts:
                    c = starts.get(('time', 0), ('time',) + time)
                    tel = sub(attrs, 'time')
                    if len(c) > 3 or (b == 0 and len(time) > 2):
                        tel.set('print-object', 'no')
                    sub(tel, 'beats', c[1])
                    sub(tel, 'beat-type', c[2])
                if b == 0:
                    sub(attrs, 'staves', staves)
                for s in range(1, staves + 1):
                    if b == 0 or ('clef', s) in starts:
                        name_ = starts[('clef', s)][1] if ('clef', s) in starts else clefs.get((name, s), 'treble')
                        sign, line, oct_ = CLEFS[name_]
                        cel = sub(attrs, 'clef', number=s)
                        sub(cel, 'sign', sign)
                        sub(cel, 'line', line)
                        if oct_:
                            sub(cel, 'clef-octave-change', oct_)
            key_alters = fifths_alters(fifths)
            seen = {}  # (staff, step, octave) -> alter in force in this bar
            # accidentals follow time order across the voices of a staff
            timed = []
            for vk in pvoices:
                t = Fraction(0)
                for e in cut[vk][b][0]:
                    timed.append((t, vk, e))
                    t += e.length(length)
            acc_of = {}
            for t, vk, e in sorted(timed, key=lambda x: (x[0], number[x[1]])):
                if e.kind != 'note':
                    continue
                for p in e.pitches:
                    step, alter, octave = p
                    ks = (e.staff or vk[1], step, octave)
                    before = seen.get(ks, key_alters.get(step, 0))
                    if (alter != before or p in e.shown) and not e.tie_stop:
                        acc_of[(id(e), p)] = alter
                    seen[ks] = alter
            for j, vk in enumerate(pvoices):
                if j:
                    bk = sub(mel, 'backup')
                    sub(bk, 'duration', int(length * 4 * DIV))
                for i, e in enumerate(cut[vk][b][0]):
                    for c in e.changes if i else []:
                        if c[0] != 'clef':
                            raise PieceError('%s: %s change inside bar %d' % (path, c[0], b + 1))
                        sign, line, oct_ = CLEFS[c[1]]
                        cel = sub(sub(mel, 'attributes'), 'clef', number=e.staff or vk[1])
                        sub(cel, 'sign', sign)
                        sub(cel, 'line', line)
                        if oct_:
                            sub(cel, 'clef-octave-change', oct_)
                    write_event(mel, e, vk, number[vk], length, acc_of)
            if right:
                started = [m[1] for b2 in range(b, -1, -1) for vk in pvoices for e in cut[vk][b2][0]
                           for m in e.barlines if m[0] == 'ending' and m[2] == 'start']
                if not started and any(m[0] == 'ending' for m in right):
                    raise PieceError('%s: an ending closed in bar %d was never started' % (path, b + 1))
                right = [('ending', started[0], m[2]) if m[0] == 'ending' else m for m in right]
                write_barline(mel, 'right', right, b == nbars - 1)
            elif b == nbars - 1:
                bl = sub(mel, 'barline', location='right')
                sub(bl, 'bar-style', 'light-heavy')
    ET.indent(root, '  ')
    with open(out, 'wb') as f:
        f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write(b'<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
                b'"http://www.musicxml.org/dtds/partwise.dtd">\n')
        f.write(ET.tostring(root, encoding='utf-8'))
        f.write(b'\n')


def write_barline(mel, location, marks, last=False):
    bl = sub(mel, 'barline', location=location)
    repeats = [m for m in marks if m[0] == 'repeat']
    if repeats or last:
        sub(bl, 'bar-style', 'heavy-light' if location == 'left' else 'light-heavy')
    for m in marks:
        if m[0] == 'ending':
            sub(bl, 'ending', m[1] + '.' if m[2] == 'start' else None, number=m[1], type=m[2])
    for m in repeats:
        sub(bl, 'repeat', direction=m[1])


def write_event(mel, e, vk, voice, bar_len, acc_of):
    staff = e.staff or vk[1]
    for root, alter, kind, bass, offset in e.harmony or []:
        h = sub(mel, 'harmony')
        r = sub(h, 'root')
        sub(r, 'root-step', root)
        if alter:
            sub(r, 'root-alter', alter)
        sub(h, 'kind', kind[1], text=kind[2])
        for value, dalter, dkind in DEGREES.get(kind[0], []):
            dg = sub(h, 'degree')
            sub(dg, 'degree-value', value)
            sub(dg, 'degree-alter', dalter)
            sub(dg, 'degree-type', dkind)
        if bass:
            bs = sub(h, 'bass')
            sub(bs, 'bass-step', bass[0])
            if bass[1]:
                sub(bs, 'bass-alter', bass[1])
        if offset:
            sub(h, 'offset', int(offset * 4 * DIV))
        sub(h, 'staff', staff)
    for w in e.wedges:
        if w != 'stop':
            d = sub(mel, 'direction', placement='below')
            dt = sub(d, 'direction-type')
            sub(dt, 'wedge', type=w)
            sub(d, 'voice', voice)
            sub(d, 'staff', staff)
    for text in e.texts:
        d = sub(mel, 'direction', placement='above')
        dt = sub(d, 'direction-type')
        sub(dt, 'words', text)
        sub(d, 'voice', voice)
        sub(d, 'staff', staff)
    if e.words:
        d = sub(mel, 'direction', placement='above')
        dt = sub(d, 'direction-type')
        sub(dt, 'words', e.words, font_weight='bold')
        sub(d, 'voice', voice)
        sub(d, 'staff', staff)
    for sign in e.signs:
        d = sub(mel, 'direction', placement='above')
        dt = sub(d, 'direction-type')
        sub(dt, sign)
        sub(d, 'voice', voice)
        sub(d, 'staff', staff)
    if e.ottava == 'start':
        d = sub(mel, 'direction', placement='above')
        dt = sub(d, 'direction-type')
        sub(dt, 'octave-shift', type='down', size=8)
        sub(d, 'voice', voice)
        sub(d, 'staff', staff)
    for ped in e.pedal:
        d = sub(mel, 'direction', placement='below')
        dt = sub(d, 'direction-type')
        sub(dt, 'pedal', type=ped, line='yes', sign='yes')
        sub(d, 'staff', staff)
    for dyn in e.dynamics:
        d = sub(mel, 'direction', placement='below')
        dt = sub(d, 'direction-type')
        dy = sub(dt, 'dynamics')
        sub(dy, dyn)
        sub(d, 'voice', voice)
        sub(d, 'staff', staff)
    dur = int(e.length(bar_len) * 4 * DIV)
    pitches = e.pitches if e.kind == 'note' else [None]
    for k, p in enumerate(pitches):
        n = sub(mel, 'note')
        if e.kind == 'space':
            n.set('print-object', 'no')
        if e.grace:
            sub(n, 'grace', slash='yes')
        if k:
            sub(n, 'chord')
        if p is None:
            r = sub(n, 'rest')
            if e.kind == 'bar-rest':
                r.set('measure', 'yes')
        else:
            pe = sub(n, 'pitch')
            sub(pe, 'step', p[0])
            if p[1]:
                sub(pe, 'alter', p[1])
            sub(pe, 'octave', p[2])
        if not e.grace:
            sub(n, 'duration', dur)
        if p is not None:
            if e.tie_stop:
                sub(n, 'tie', type='stop')
            if e.tie_start:
                sub(n, 'tie', type='start')
        sub(n, 'voice', voice)
        if e.kind != 'bar-rest':
            sub(n, 'type', TYPES[e.den])
            for _ in range(e.dots):
                sub(n, 'dot')
        if p is not None and (id(e), p) in acc_of:
            sub(n, 'accidental', {-2: 'flat-flat', -1: 'flat', 0: 'natural', 1: 'sharp', 2: 'double-sharp'}
                [acc_of[(id(e), p)]])
        if e.scale:
            tm = sub(n, 'time-modification')
            sub(tm, 'actual-notes', e.scale[0])
            sub(tm, 'normal-notes', e.scale[1])
        sub(n, 'staff', staff)
        if e.beam and k == 0:
            sub(n, 'beam', e.beam, number=1)
        nots = []
        if k == 0:
            if e.tie_stop and p is not None:
                nots.append(('tied', {'type': 'stop'}))
            if e.tie_start and p is not None:
                nots.append(('tied', {'type': 'start'}))
            for s in e.slur:
                nots.append(('slur', {'type': s, 'number': '1'}))
            for t in e.tuplet:
                nots.append(('tuplet', {'type': t, 'bracket': 'no', 'show-number': 'none'} if e.hidden_tuplet and
                             t == 'start' else {'type': t}))
        elif p is not None:
            if e.tie_stop:
                nots.append(('tied', {'type': 'stop'}))
            if e.tie_start:
                nots.append(('tied', {'type': 'start'}))
        if e.arpeggio and p is not None:
            nots.append(('arpeggiate', {}))
        if e.fermata and k == 0:
            nots.append(('fermata', {'type': 'upright'}))
        if k == 0 and e.ornaments:
            nots.append(('ornaments', e.ornaments))
        if k == 0 and e.articulations:
            nots.append(('articulations', e.articulations))
        if nots:
            ne = sub(n, 'notations')
            for tag, attrs in nots:
                if isinstance(attrs, list):
                    group = ET.SubElement(ne, tag)
                    for a in attrs:
                        if isinstance(a, tuple):
                            sub(group, a[0], a[1])
                        else:
                            ET.SubElement(group, a)
                else:
                    ET.SubElement(ne, tag, attrs)
        if k == 0:
            for verse, (text, syllabic, extend) in sorted(e.lyrics.items()):
                ly = sub(n, 'lyric', number=verse)
                sub(ly, 'syllabic', syllabic)
                sub(ly, 'text', text)
                if extend:
                    sub(ly, 'extend')
    if e.ottava == 'stop':
        d = sub(mel, 'direction')
        dt = sub(d, 'direction-type')
        sub(dt, 'octave-shift', type='stop', size=8)
        sub(d, 'voice', voice)
        sub(d, 'staff', staff)
    if 'stop' in e.wedges:
        d = sub(mel, 'direction')
        dt = sub(d, 'direction-type')
        sub(dt, 'wedge', type='stop')
        sub(d, 'voice', voice)
        sub(d, 'staff', staff)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        write(argv[0], argv[1])
    except PieceError as err:
        print('mxl_piece.py: %s' % err, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
