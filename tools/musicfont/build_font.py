#!/usr/bin/python3
"""Builds the music font TessarinC from LilyPond's OFL music glyphs.

Run by hand with the system Python (FontForge's module):

    /usr/bin/python3 tools/musicfont/build_font.py [--out resources/fonts/TessarinC.ttf]

It also rewrites tools/musicfont/glyphs.md, the table of every glyph with its role and source. To look at
the result, build the tool musicfont_sheet and run it: it draws every glyph on a staff as PNG pages and a PDF.
Geometry: one em (1000 units) is the staff height, so one staff space is 250 units; the baseline is the
bottom staff line (y grows upward in font units). The output is byte-for-byte reproducible.
"""

import argparse
import glob
import math
import os
import sys

# Timestamps in the head table come from this; set before FontForge writes anything.
os.environ["SOURCE_DATE_EPOCH"] = "1700000000"

import fontforge  # noqa: E402
import psMat  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SOURCE_GLOB = "/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf"
SOURCE_NAME = "LilyPond music glyphs (lilypond-fonts 2.24, size 20)"


def find_source_font():
    """The size-20 music font of the installed lilypond-fonts (the newest version when several are)."""
    def version(path):
        parts = path.split(os.sep)[-4].split(".")
        return [int(p) if p.isdigit() else 0 for p in parts]
    found = sorted(glob.glob(SOURCE_GLOB), key=version)
    return found[-1] if found else None

FAMILY = "TessarinC"
VERSION = "1.000"
COPYRIGHT = ("Copyright (c) 1996-2017 The LilyPond authors (lilypond.org); "
             "glyph outlines derived for TessarinC. Licensed under the SIL Open Font License 1.1 (OFL.txt).")

EM = 1000
SS = 250                  # staff space
STEM_T = 30               # stem thickness: a tenth of the black head width
HEAD_W = 300              # black and half head width: 0.3 staff height (the model's head width)
WHOLE_W = 412             # whole head width: 0.412 staff height
BREVE_W = 614             # breve head width: 0.614 staff height
STEM_LEN = 875            # stem piece: 28/32 of the staff height
LINE_T = 25               # staff line and thin line thickness
LEDGER_T = 50             # ledger line thickness: a fifth of a space
LEDGER_LEN = HEAD_W + 2 * 250 // 3 + 1  # head width + a third of a space on both sides (467)
BAR_THIN = 30
BAR_THICK = 125           # half a staff space
TRILL_GAP = 100           # space after the trill sign of a trill line, which repeats it by its advance
# Fret diagrams: grid advance 0.75 em; rows 3/16 em apart; string x = DOT_R + i * FRET_STRING
FRET_GRID_W = 750
FRET_ROW = 187.5
FRET_STRING = 133.75
DOT_R = 50                # fret dot cell: dots are centred DOT_R right of the glyph origin
UKE_GRID_W = 425
UKE_H = 940

src = None


# ---------------------------------------------------------------------------------------------
# Outline helpers. Every builder returns (layer, advance).

def new_layer():
    layer = fontforge.layer()
    layer.is_quadratic = False
    return layer


def emm(name, sx=1.0, sy=None, dx=0.0, dy=0.0):
    """A copy of a source glyph, scaled about the origin and then moved."""
    if sy is None:
        sy = sx
    layer = src[name].foreground.dup()
    layer.transform(psMat.compose(psMat.scale(sx, sy), psMat.translate(dx, dy)))
    return layer


def bbox(layer):
    return layer.boundingBox()


def moved(layer, dx, dy):
    out = layer.dup()
    out.transform(psMat.translate(dx, dy))
    return out


def lsb0(layer, pad=0):
    """Moves the layer so that its ink starts at x = pad."""
    x0 = bbox(layer)[0]
    return moved(layer, pad - x0, 0)


def ink_width(layer):
    b = bbox(layer)
    return b[2] - b[0]


def rect(x0, y0, x1, y1):
    c = fontforge.contour()
    c.moveTo(x0, y0)
    c.lineTo(x0, y1)
    c.lineTo(x1, y1)
    c.lineTo(x1, y0)
    c.closed = True
    return c


def poly(points):
    c = fontforge.contour()
    c.moveTo(*points[0])
    for p in points[1:]:
        c.lineTo(*p)
    c.closed = True
    return c


def ellipse(cx, cy, rx, ry):
    k = 0.5522847498
    c = fontforge.contour()
    c.moveTo(cx + rx, cy)
    c.cubicTo((cx + rx, cy + k * ry), (cx + k * rx, cy + ry), (cx, cy + ry))
    c.cubicTo((cx - k * rx, cy + ry), (cx - rx, cy + k * ry), (cx - rx, cy))
    c.cubicTo((cx - rx, cy - k * ry), (cx - k * rx, cy - ry), (cx, cy - ry))
    c.cubicTo((cx + k * rx, cy - ry), (cx + rx, cy - k * ry), (cx + rx, cy))
    c.closed = True
    return c


def ring(cx, cy, rx, ry, t):
    layer = new_layer()
    layer += ellipse(cx, cy, rx, ry)
    inner = ellipse(cx, cy, rx - t, ry - t)
    inner.reverseDirection()
    layer += inner
    return layer


def shapes(*items):
    layer = new_layer()
    for item in items:
        layer += item
    return layer


def stroke(points, width, curve=False):
    """A round-capped stroke along a polyline, or along a cubic (4 points) when curve is set."""
    c = fontforge.contour()
    c.moveTo(*points[0])
    if curve:
        c.cubicTo(points[1], points[2], points[3])
    else:
        for p in points[1:]:
            c.lineTo(*p)
    layer = new_layer()
    layer += c
    layer.stroke("circular", width, "round", "round")
    return layer


def row(parts, gap=0.0):
    """Places source glyph layers side by side on one baseline by their ink boxes."""
    out = new_layer()
    x = 0.0
    for part in parts:
        b = bbox(part)
        out += moved(part, x - b[0], 0)
        x += b[2] - b[0] + gap
    return out


def stack(parts, gap=40.0):
    """Stacks layers bottom to top, centred on the widest, the lowest one standing on y = 0."""
    width = max(ink_width(p) for p in parts)
    out = new_layer()
    y = 0.0
    for part in parts:
        b = bbox(part)
        out += moved(part, (width - (b[2] - b[0])) / 2 - b[0], y - b[1])
        y += b[3] - b[1] + gap
    return out


def stand(layer):
    """Ink from x = 0, standing on the baseline; advance = ink width."""
    b = bbox(layer)
    return moved(layer, -b[0], -b[1]), b[2] - b[0]


def spaced(layer, gap):
    """As stand, with gap units of space after the ink: a glyph repeated by its advance keeps apart."""
    shape, width = stand(layer)
    return shape, width + gap


def centred(layer):
    """Ink from x = 0, centred vertically on the baseline; advance = ink width."""
    b = bbox(layer)
    return moved(layer, -b[0], -(b[1] + b[3]) / 2), b[2] - b[0]


def natural(layer, pad=0):
    """Ink from x = pad, vertical place as drawn; advance = ink width + 2 pad."""
    b = bbox(layer)
    return moved(layer, pad - b[0], 0), b[2] - b[0] + 2 * pad


def fit_head(name, width, sy=0.92):
    """A note head scaled to the model's head width, centred on the baseline, ink from x = 0."""
    g = src[name]
    b = g.boundingBox()
    sx = width / (b[2] - b[0])
    layer = emm(name, sx, sy)
    b = bbox(layer)
    return moved(layer, -b[0], -(b[1] + b[3]) / 2), width


# ---------------------------------------------------------------------------------------------
# Glyph builders by role.

def digits(text, scale):
    names = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    return row([emm(names[int(ch)], scale) for ch in text], gap=10 * scale)


def letters_text(text, scale=1.0):
    """Dynamic letters of the source (f m n p r s z), kerned by their own advances."""
    out = new_layer()
    x = 0.0
    for ch in text:
        g = src[ch]
        out += emm(ch, scale, scale, x, 0)
        x += g.width * scale
    return out


def up_stem_note(flag=None, dot=False, stem_len=650, head="noteheads.s2"):
    """A complete note for metronome marks: head, a rising stem and an optional flag."""
    h, _ = fit_head(head, HEAD_W)
    layer = shapes(h, rect(HEAD_W - STEM_T, 20, HEAD_W, stem_len))
    adv = HEAD_W
    if flag:
        fl = emm(flag, 0.85, 0.85, HEAD_W - 15, stem_len)
        layer += fl
        adv = max(adv, bbox(fl)[2] + 20)
    if dot:
        layer += ellipse(adv + 80, 62, 50, 50)
        adv += 150
    return layer, adv


def triangle_head(hollow):
    """An upward triangle head, one space high, centred on the baseline."""
    layer = shapes(poly([(0, -125), (150, 135), (HEAD_W, -125)]))
    if hollow:
        inner = poly([(58, -92), (HEAD_W - 58, -92), (150, 68)])
        layer += inner
    return layer, HEAD_W


def trill_with(accidental):
    tr = emm("scripts.trill")
    b = bbox(tr)
    acc = emm(accidental, 0.55)
    ab = bbox(acc)
    acc = moved(acc, b[2] - (ab[2] - ab[0]) - ab[0] - 10, b[3] + 60 - ab[1])
    return stand(shapes(tr, acc))


def tremolo_strokes(n):
    layer = new_layer()
    for i in range(n):
        y = i * 125
        layer += poly([(0, y), (0, y + 70), (300, y + 150), (300, y + 80)])
    return layer, 300


def fall(points, curve=True):
    layer = stroke(points, 36, curve)
    return stand(layer)


def percent_sign(slashes):
    layer = new_layer()
    for i in range(slashes):
        x = i * 200
        layer += poly([(x, 250), (x + 120, 250), (x + 500, 750), (x + 380, 750)])
    span = 500 + (slashes - 1) * 200
    layer += ellipse(95, 650, 55, 55)
    layer += ellipse(span - 95, 350, 55, 55)
    return layer, span


def letter_v(x, h, w):
    return stroke([(x, h), (x + w / 2, 0), (x + w, h)], 34)


def letter_a(x, h, w):
    return shapes(ring(x + w / 2 - 10, h / 2, w / 2 - 10, h / 2, 32), rect(x + w - 34, 0, x + w, h))


def letter_b(x, h, w):
    return shapes(rect(x, 0, x + 34, h * 1.7), ring(x + w / 2 + 10, h / 2, w / 2 - 10, h / 2, 32))


def octave_mark(last):
    eight = emm("eight", 0.6)
    layer = new_layer()
    layer += eight
    x = bbox(eight)[2] + 30
    layer += letter_v(x, 170, 130)
    x += 160
    layer += (letter_a if last == "a" else letter_b)(x, 170, 130)
    return stand(layer)


# Fret diagrams ---------------------------------------------------------------------------------

def string_x(i):
    return DOT_R + i * FRET_STRING


def fret_grid(nut):
    top = 4 * FRET_ROW                  # the nut line; five frets down to -FRET_ROW
    layer = new_layer()
    for i in range(6):
        x = string_x(i)
        layer += rect(x - 10, -FRET_ROW, x + 10, top)
    for k in range(6):
        y = top - k * FRET_ROW
        t = 60 if (k == 0 and nut) else 20
        layer += rect(string_x(0) - 10, y - (t if k == 0 and nut else t / 2), string_x(5) + 10, y + (0 if k == 0 and nut else t / 2))
    return layer, FRET_GRID_W


def uke_grid(nut):
    top = UKE_H
    rows = UKE_H / 5
    xs = [i * FRET_GRID_W / 6 - FRET_GRID_W / 20 + DOT_R for i in range(4)]
    layer = new_layer()
    for x in xs:
        layer += rect(x - 10, 0, x + 10, top)
    for k in range(6):
        y = top - k * rows
        if k == 0 and nut:
            layer += rect(xs[0] - 10, y - 60, xs[3] + 10, y)
        else:
            layer += rect(xs[0] - 10, y - 10, xs[3] + 10, y + 10)
    return layer, UKE_GRID_W


def uke_barre():
    rows = UKE_H / 5
    xs = [i * FRET_GRID_W / 6 - FRET_GRID_W / 20 + DOT_R for i in range(4)]
    y = -rows / 2                     # centred in the fret row below its baseline
    layer = shapes(rect(xs[0] - 30, y - 35, xs[3] + 30, y + 35))
    return layer, UKE_GRID_W


def fret_marker_x():
    cy = 4 * FRET_ROW + 0.6 * FRET_ROW
    r = 42
    return stroke([(DOT_R - r, cy - r), (DOT_R + r, cy + r)], 22), stroke([(DOT_R - r, cy + r), (DOT_R + r, cy - r)], 22)


def fret_x():
    a, b = fret_marker_x()
    return shapes(a, b), 2 * DOT_R


def fret_o():
    cy = 4 * FRET_ROW + 0.6 * FRET_ROW
    return ring(DOT_R, cy, 45, 45, 20), 2 * DOT_R


def fret_dot():
    return shapes(ellipse(DOT_R, FRET_ROW / 2, 42, 42)), 2 * DOT_R


def fret_arc(span):
    x0 = string_x(0) - 20
    x1 = string_x(span) + 20
    y = 3.5 * FRET_ROW + 60
    h = 70
    layer = stroke([(x0, y), (x0 + (x1 - x0) * 0.25, y + h), (x0 + (x1 - x0) * 0.75, y + h), (x1, y)], 24, True)
    return layer, x1 + 20


def fret_number(n):
    b = bbox(digits(str(n), 0.4))
    label = new_layer()
    label += digits(str(n), 0.4)
    label += moved(letters_text("fr", 0.5), b[2] + 20, 0)
    lb = bbox(label)
    # Beside the first fret of the grid, right of its last string.
    y = 4 * FRET_ROW - FRET_ROW / 2 - (lb[3] - lb[1]) / 2
    return moved(label, FRET_GRID_W + 20 - lb[0], y - lb[1]), FRET_GRID_W + 40 + (lb[2] - lb[0])


# ---------------------------------------------------------------------------------------------
# The glyph list: (code point, role, source, builder). Code points below U+0100 that are not codes
# 241..249 are the text characters that the time signatures and the ukulele diagrams draw.

def g(cp, role, source, build):
    return (cp, role, source, build)


def code(c):
    return c if 241 <= c <= 249 else 0x100 + c


def glyph_list():
    L = []

    def add(c, role, source, build):
        L.append(g(code(c), role, source, build))

    def txt(cp, role, source, build):
        L.append(g(cp, role, source, build))

    # Text characters (TextOutA / wide text).
    txt(0x20, "space", "drawn", lambda: (new_layer(), 250))
    txt(0x21, "ukulele grid (plain)", "drawn", lambda: uke_grid(False))
    txt(0x22, "ukulele grid with nut", "drawn", lambda: uke_grid(True))
    txt(0x23, "ukulele barre", "drawn", uke_barre)
    txt(0x28, "time-signature / cautionary parenthesis (", "accidentals.leftparen",
        lambda: natural(emm("accidentals.leftparen", 1.0, 0.95, 0, 200), 10))
    txt(0x29, "time-signature / cautionary parenthesis )", "accidentals.rightparen",
        lambda: natural(emm("accidentals.rightparen", 1.0, 0.95, 0, 200), 10))
    txt(0x2B, "time-signature plus", "plus", lambda: natural(emm("plus"), 10))
    for d, name in enumerate(["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]):
        txt(0x30 + d, "time-signature digit %d" % d, name, lambda name=name: natural(emm(name), 8))
    txt(0x3A, "cut time (text form)", "timesig.C22", lambda: natural(emm("timesig.C22", dy=SS), 10))
    txt(0x3B, "common time (text form)", "timesig.C44", lambda: natural(emm("timesig.C44", dy=SS), 10))

    # Blank and drum heads.
    add(0x20, "blank (no slash, no root letter)", "drawn", lambda: (new_layer(), 250))
    add(0x21, "drum / custom head: ghost note (head in parentheses)", "noteheads.s2 + parentheses",
        lambda: centred(row([emm("accidentals.leftparen", 0.6), fit_head("noteheads.s2", 240)[0],
                             emm("accidentals.rightparen", 0.6)], gap=10)))
    add(0x23, "percussion clef", "clefs.percussion",
        lambda: (moved(lsb0(emm("clefs.percussion", 0.8, 1.0)), 17, SS // 2), 300))
    add(0x24, "bass clef (F line = 4th line)", "clefs.F", lambda: (lsb0(emm("clefs.F", dy=3 * SS)), 670))
    add(0x25, "C clef (middle line)", "clefs.C", lambda: (lsb0(emm("clefs.C", dy=2 * SS)), 680))
    add(0x26, "treble clef (G line = 2nd line)", "clefs.G", lambda: (lsb0(emm("clefs.G", dy=SS)), 650))
    add(0x27, "big circle down (long fall)", "drawn", lambda: fall([(0, 260), (260, 250), (520, 120), (650, -140)]))
    add(0x28, "metronome parenthesis (", "accidentals.leftparen",
        lambda: natural(emm("accidentals.leftparen", 1.0, 1.9, 0, 290), 10))
    add(0x29, "metronome parenthesis )", "accidentals.rightparen",
        lambda: natural(emm("accidentals.rightparen", 1.0, 1.9, 0, 290), 10))
    add(0x2B, "plus (stopped / time-signature plus)", "plus", lambda: natural(emm("plus"), 10))
    add(0x2C, "horizontal stroke (equals-sign stroke, tenuto mark 16)", "drawn",
        lambda: (shapes(rect(0, 60, 300, 100)), 300))
    add(0x2D, "multi-measure rest end stroke (right-aligned)", "drawn", lambda: (shapes(rect(0, 0, 40, 500)), 40))
    add(0x2E, "circle down (fall)", "drawn", lambda: fall([(0, 250), (150, 240), (260, 150), (320, 0)]))
    add(0x2F, "circle up (doit)", "drawn", lambda: fall([(0, 0), (150, 10), (260, 100), (320, 250)]))
    add(0x3A, "cut time", "timesig.C22", lambda: natural(emm("timesig.C22", dy=SS), 10))
    add(0x3B, "common time", "timesig.C44", lambda: natural(emm("timesig.C44", dy=SS), 10))
    add(0x3C, "one-line staff strip (printer)", "drawn",
        lambda: (shapes(rect(0, -LINE_T / 2, EM, LINE_T / 2)), EM))
    add(0x3D, "five-line staff strip (printer)", "drawn",
        lambda: (shapes(*[rect(0, k * SS - LINE_T / 2, EM, k * SS + LINE_T / 2) for k in range(5)]), EM))
    add(0x3E, "thin bar line / secondary bracket body", "drawn", lambda: (shapes(rect(0, 0, BAR_THIN, EM)), BAR_THIN))
    add(0x3F, "bracket body", "drawn", lambda: (shapes(rect(0, 0, BAR_THICK, EM)), BAR_THICK))
    add(0x40, "start repeat bar (thick, thin, dots)", "drawn",
        lambda: (shapes(rect(0, 0, 125, EM), rect(225, 0, 250, EM), ellipse(375, 375, 56, 56),
                        ellipse(375, 625, 56, 56)), 450))
    add(0x41, "thick-thin bar (left form)", "drawn", lambda: (shapes(rect(0, 0, 125, EM), rect(225, 0, 250, EM)), 250))
    add(0x42, "double bar (two thin lines)", "drawn",
        lambda: (shapes(rect(0, 0, BAR_THIN, EM), rect(125, 0, 125 + BAR_THIN, EM)), 125 + BAR_THIN))
    add(0x43, "dashed bar line", "drawn",
        lambda: (shapes(*[rect(0, y, BAR_THIN, y + 125) for y in range(0, EM, 200)]), BAR_THIN))
    add(0x44, "end repeat bar (dots, thin, thick)", "drawn",
        lambda: (shapes(ellipse(56, 375, 56, 56), ellipse(56, 625, 56, 56), rect(181, 0, 206, EM),
                        rect(306, 0, 431, EM)), 431))
    add(0x45, "final bar (thin, thick)", "drawn", lambda: (shapes(rect(0, 0, 25, EM), rect(125, 0, 250, EM)), 250))
    add(0x46, "bracket top end", "brackettips.up", lambda: (emm("brackettips.up"), 474))
    add(0x47, "bracket bottom end", "brackettips.down", lambda: (emm("brackettips.down"), 474))
    add(0x4A, "mark 48: harmonic circle (centred)", "scripts.flageolet", lambda: centred(emm("scripts.flageolet")))
    add(0x4B, "mark 47: half-open", "scripts.halfopen", lambda: stand(emm("scripts.halfopen")))
    add(0x4C, "mark 15 / drum head: circle (centred)", "drawn", lambda: (ring(125, 0, 105, 105, 28), 250))
    add(0x4D, "sign 4: coda (square form)", "scripts.varcoda", lambda: stand(emm("scripts.varcoda")))
    add(0x4E, "mark 14: staccato dot", "scripts.staccato", lambda: stand(emm("scripts.staccato")))
    add(0x4F, "mark 22: staccatissimo wedge (below)", "scripts.dstaccatissimo", lambda: stand(emm("scripts.dstaccatissimo")))
    add(0x50, "mark 21: staccatissimo wedge (above)", "scripts.ustaccatissimo", lambda: stand(emm("scripts.ustaccatissimo")))
    add(0x51, "mark 19: portato (above)", "scripts.uportato", lambda: stand(emm("scripts.uportato")))
    add(0x52, "mark 20: portato (below)", "scripts.dportato", lambda: stand(emm("scripts.dportato")))
    add(0x53, "mark 24: staccatissimo stroke (below)", "drawn", lambda: (shapes(rect(0, 0, 40, 170)), 40))
    add(0x54, "mark 23: staccatissimo stroke (above)", "drawn", lambda: (shapes(rect(0, 0, 40, 170)), 40))
    add(0x55, "mark 13: marcato", "scripts.umarcato", lambda: stand(emm("scripts.umarcato")))
    add(0x56, "mark 7: marcato + tenuto (above)", "scripts.umarcato + scripts.tenuto",
        lambda: stand(stack([emm("scripts.tenuto"), emm("scripts.umarcato")])))
    add(0x57, "mark 8: tenuto + marcato (below)", "scripts.tenuto + scripts.dmarcato",
        lambda: stand(stack([emm("scripts.dmarcato"), emm("scripts.tenuto")])))
    add(0x58, "mark 9: marcato + staccato (above)", "scripts.umarcato + scripts.staccato",
        lambda: stand(stack([emm("scripts.staccato"), emm("scripts.umarcato")])))
    add(0x59, "mark 10: staccato + marcato (below)", "scripts.staccato + scripts.dmarcato",
        lambda: stand(stack([emm("scripts.dmarcato"), emm("scripts.staccato")])))
    add(0x5A, "mark 17: accent + staccatissimo (above)", "scripts.sforzato + scripts.ustaccatissimo",
        lambda: stand(stack([emm("scripts.ustaccatissimo"), emm("scripts.sforzato")])))
    add(0x5B, "mark 18: staccatissimo + accent (below)", "scripts.dstaccatissimo + scripts.sforzato",
        lambda: stand(stack([emm("scripts.sforzato"), emm("scripts.dstaccatissimo")])))
    add(0x5C, "mark 11: espressivo", "scripts.espr", lambda: stand(emm("scripts.espr")))
    add(0x5D, "mark 1: accent", "scripts.sforzato", lambda: stand(emm("scripts.sforzato")))
    add(0x5E, "mark 2: accent (below)", "scripts.sforzato", lambda: stand(emm("scripts.sforzato")))
    add(0x5F, "mark 3: accent + staccato (above)", "scripts.sforzato + scripts.staccato",
        lambda: stand(stack([emm("scripts.staccato"), emm("scripts.sforzato")])))
    add(0x60, "mark 4: staccato + accent (below)", "scripts.staccato + scripts.sforzato",
        lambda: stand(stack([emm("scripts.sforzato"), emm("scripts.staccato")])))
    add(0x61, "mark 5: accent + tenuto (above)", "scripts.sforzato + scripts.tenuto",
        lambda: stand(stack([emm("scripts.tenuto"), emm("scripts.sforzato")])))
    add(0x62, "mark 6: tenuto + accent (below)", "scripts.tenuto + scripts.sforzato",
        lambda: stand(stack([emm("scripts.sforzato"), emm("scripts.tenuto")])))
    add(0x63, "mark 29: fermata (above)", "scripts.ufermata", lambda: stand(emm("scripts.ufermata")))
    add(0x64, "mark 30: fermata (below)", "scripts.dfermata", lambda: stand(emm("scripts.dfermata")))
    add(0x65, "mark 12: stopped (+)", "scripts.stopped", lambda: stand(emm("scripts.stopped")))
    add(0x66, "slide / tremolo sign 1: one stroke", "drawn", lambda: tremolo_strokes(1))
    add(0x67, "slide / tremolo sign 2: two strokes", "drawn", lambda: tremolo_strokes(2))
    add(0x68, "slide / tremolo sign 3: three strokes (also mark 36)", "drawn", lambda: tremolo_strokes(3))
    add(0x69, "slide / tremolo sign 4: four strokes", "drawn", lambda: tremolo_strokes(4))
    add(0x6A, "caesura", "scripts.caesura.straight", lambda: stand(emm("scripts.caesura.straight")))
    add(0x6B, "pedal (Ped.), pedal line start", "pedal.Ped", lambda: stand(emm("pedal.Ped")))
    add(0x6C, "flower mark (pedal release star)", "pedal.*", lambda: stand(emm("pedal.*")))
    add(0x6D, "breath mark", "scripts.rcomma", lambda: stand(emm("scripts.rcomma")))
    add(0x6F, "mark 38: up-bow", "scripts.upbow", lambda: stand(emm("scripts.upbow")))
    add(0x70, "mark 37: down-bow", "scripts.downbow", lambda: stand(emm("scripts.downbow")))
    add(0x71, "mark 39: snap pizzicato", "scripts.snappizzicato", lambda: stand(emm("scripts.snappizzicato")))
    add(0x72, "short stem piece, right-aligned form (half a space)", "drawn",
        lambda: (shapes(rect(0, 0, STEM_T, SS // 2)), STEM_T))
    add(0x73, "mark 25: trill", "scripts.trill", lambda: stand(emm("scripts.trill")))
    add(0x74, "mark 27: trill with sharp", "scripts.trill + accidentals.sharp", lambda: trill_with("accidentals.sharp"))
    add(0x75, "mark 26: trill with flat", "scripts.trill + accidentals.flat", lambda: trill_with("accidentals.flat"))
    add(0x76, "mark 28: trill with natural", "scripts.trill + accidentals.natural", lambda: trill_with("accidentals.natural"))
    add(0x77, "mark 33: short trill (prall) / trill line continuation", "scripts.prall", lambda: stand(emm("scripts.prall")))
    add(0x78, "mark 35: double prall", "scripts.prallprall", lambda: stand(emm("scripts.prallprall")))
    add(0x79, "mark 34: mordent", "scripts.mordent", lambda: stand(emm("scripts.mordent")))
    add(0x7A, "mark 40 / trill line: trill sign", "scripts.trill", lambda: spaced(emm("scripts.trill"), TRILL_GAP))
    add(0x7B, "rolled chord segment (one staff space)", "scripts.arpeggio", lambda: natural(emm("scripts.arpeggio")))
    add(0x7C, "mark 32: inverted turn (centred)", "scripts.reverseturn", lambda: centred(emm("scripts.reverseturn")))
    add(0x7D, "mark 31: turn (centred)", "scripts.turn", lambda: centred(emm("scripts.turn")))
    add(0x7E, "tuplet ratio colon", "drawn", lambda: (shapes(ellipse(45, 70, 35, 35), ellipse(45, 230, 35, 35)), 90))
    for d in range(10):
        add(0x7F + d, "tuplet digit %d" % d, "digit scaled 0.6", lambda d=d: natural(digits(str(d), 0.6), 6))
    add(0x89, "quarter note (metronome)", "noteheads.s2 + stem", lambda: up_stem_note())
    add(0x8B, "sign 3: coda (the jump marks' coda sign)", "scripts.coda", lambda: stand(emm("scripts.coda")))
    add(0x8C, "octave line 1: 8va", "eight + drawn letters", lambda: octave_mark("a"))
    add(0x8D, "octave line 2: 8vb", "eight + drawn letters", lambda: octave_mark("b"))
    add(0x8E, "sign 2: segno (the jump marks' segno sign)", "scripts.segno", lambda: stand(emm("scripts.segno")))
    add(0x8F, "measure repeat (two measures)", "drawn", lambda: percent_sign(2))
    add(0x90, "one-measure repeat", "drawn", lambda: percent_sign(1))
    add(0x92, "eighth note (metronome)", "noteheads.s2 + stem + flags.u3", lambda: up_stem_note("flags.u3"))
    add(0x93, "16th note (metronome)", "noteheads.s2 + stem + flags.u4", lambda: up_stem_note("flags.u4"))
    add(0x94, "32nd note (metronome)", "noteheads.s2 + stem + flags.u5", lambda: up_stem_note("flags.u5", stem_len=750))
    add(0x95, "64th note (metronome)", "noteheads.s2 + stem + flags.u6", lambda: up_stem_note("flags.u6", stem_len=850))
    add(0x96, "128th note (metronome)", "noteheads.s2 + stem + flags.u7", lambda: up_stem_note("flags.u7", stem_len=950))
    add(0x97, "guitar fret grid with nut", "drawn", lambda: fret_grid(True))
    add(0x98, "guitar fret grid", "drawn", lambda: fret_grid(False))
    add(0x99, "fret diagram: string not played (x)", "drawn", fret_x)
    add(0x9A, "fret diagram: open string (o)", "drawn", fret_o)
    add(0x9B, "fret diagram: finger dot", "drawn", fret_dot)
    for span in range(1, 6):
        add(0x9B + span, "fret diagram: barre arc over %d string%s" % (span, "" if span == 1 else "s"), "drawn",
            lambda span=span: fret_arc(span))
    for n in range(2, 8):
        add(0xA1 + n - 2, "fret diagram position label %dfr" % n, "digits + f r", lambda n=n: fret_number(n))
    add(0xA7, "augmentation dot", "dots.dot", lambda: centred(emm("dots.dot")))
    add(0xA9, "sharp", "accidentals.sharp", lambda: natural(emm("accidentals.sharp")))
    add(0xAA, "flat", "accidentals.flat", lambda: natural(emm("accidentals.flat")))
    add(0xAB, "natural", "accidentals.natural", lambda: natural(emm("accidentals.natural")))
    add(0xAC, "double sharp", "accidentals.doublesharp", lambda: natural(emm("accidentals.doublesharp")))
    add(0xAD, "double flat", "accidentals.flatflat", lambda: natural(emm("accidentals.flatflat")))
    add(0xB3, "breve rest", "rests.M1", lambda: natural(emm("rests.M1")))
    add(0xB4, "whole / half rest block (stands on the baseline)", "rests.1",
        lambda: natural(emm("rests.1", 1.0, 137.0 / 156.0, 0, -6)))
    add(0xB5, "rest ledger lines (at the block's foot and head)", "drawn",
        lambda: (shapes(rect(0, -LEDGER_T / 2, 555, LEDGER_T / 2), rect(0, SS / 2 - LEDGER_T / 2, 555, SS / 2 + LEDGER_T / 2)), 555))
    add(0xB6, "quarter rest", "rests.2", lambda: natural(emm("rests.2")))
    add(0xB7, "eighth rest", "rests.3", lambda: natural(emm("rests.3")))
    add(0xB8, "16th rest", "rests.4", lambda: natural(emm("rests.4", dy=SS)))
    add(0xB9, "32nd rest", "rests.5", lambda: natural(emm("rests.5", dy=2 * SS)))
    add(0xBA, "64th rest", "rests.6", lambda: natural(emm("rests.6", dy=3 * SS)))
    add(0xBB, "128th rest", "rests.7", lambda: natural(emm("rests.7", dy=4 * SS)))
    add(0xBD, "grace slash, rising stem", "flags.ugrace",
        lambda: (moved(emm("flags.ugrace"), 338 - 15, STEM_LEN), 338))
    add(0xBE, "grace slash, hanging stem", "flags.dgrace",
        lambda: (moved(emm("flags.dgrace"), 75 + 15, -STEM_LEN), 300))
    for i, n in enumerate(range(3, 8)):
        add(0xBF + i, "flag %d, rising stem" % (8 << i), "flags.u%d" % n,
            lambda n=n: (moved(emm("flags.u%d" % n), HEAD_W - 15, STEM_LEN), HEAD_W))
        add(0xC5 + i, "flag %d, hanging stem" % (8 << i), "flags.d%d" % n,
            lambda n=n: (moved(emm("flags.d%d" % n), 15, -STEM_LEN), 300))
    add(0xC4, "half note (metronome)", "noteheads.s1 + stem", lambda: up_stem_note(head="noteheads.s1"))
    add(0xCA, "ledger line piece", "drawn", lambda: (shapes(rect(0, -LEDGER_T / 2, LEDGER_LEN, LEDGER_T / 2)), LEDGER_LEN))
    add(0xCB, "secondary bracket end (two spaces)", "drawn",
        lambda: (shapes(rect(0, -LINE_T / 2, 2 * SS, LINE_T / 2)), 2 * SS))
    add(0xCC, "stem piece, rising (ink at the head's right edge)", "drawn",
        lambda: (shapes(rect(HEAD_W - STEM_T, 0, HEAD_W, STEM_LEN)), HEAD_W))
    add(0xCD, "long stem piece, left form", "drawn", lambda: (shapes(rect(0, 0, STEM_T, STEM_LEN)), STEM_T))
    add(0xCE, "stem piece, hanging", "drawn", lambda: (shapes(rect(0, -STEM_LEN, STEM_T, 0)), STEM_T))
    add(0xCF, "short stem piece, left form (half a space)", "drawn", lambda: (shapes(rect(0, 0, STEM_T, SS // 2)), STEM_T))
    for d in range(6):
        add(0xD0 + d, "small digit %d (fingering, centred)" % d, "digit scaled 0.45",
            lambda d=d: centred(digits(str(d), 0.45)))
    add(0xD6, "breve head", "noteheads.sM1", lambda: fit_head("noteheads.sM1", BREVE_W))
    add(0xD7, "whole head", "noteheads.s0", lambda: fit_head("noteheads.s0", WHOLE_W))
    add(0xD8, "half head", "noteheads.s1", lambda: fit_head("noteheads.s1", HEAD_W))
    add(0xD9, "black head", "noteheads.s2", lambda: fit_head("noteheads.s2", HEAD_W))
    add(0xDB, "cross head, long values (circled cross)", "noteheads.s2xcircle", lambda: fit_head("noteheads.s2xcircle", HEAD_W, 0.85))
    add(0xDC, "slash head", "noteheads.s2slash", lambda: fit_head("noteheads.s2slash", 380, 0.9))
    add(0xDD, "cross head", "noteheads.s2cross", lambda: fit_head("noteheads.s2cross", HEAD_W))
    add(0xDE, "drum head: black diamond", "noteheads.s2diamond", lambda: fit_head("noteheads.s2diamond", HEAD_W))
    add(0xDF, "drum head: open diamond", "noteheads.s1diamond", lambda: fit_head("noteheads.s1diamond", HEAD_W))
    add(0xE0, "drum head: black triangle", "drawn", lambda: triangle_head(False))
    add(0xE1, "drum head: open triangle", "drawn", lambda: triangle_head(True))
    add(0xE2, "drum head: black half-moon", "noteheads.s2re", lambda: fit_head("noteheads.s2re", HEAD_W))
    add(0xE3, "drum head: open half-moon", "noteheads.s1re", lambda: fit_head("noteheads.s1re", HEAD_W))
    add(0xE4, "box head (open square)", "noteheads.s1la", lambda: fit_head("noteheads.s1la", HEAD_W, 1.0))
    add(0xE5, "box head (black square)", "noteheads.s2la", lambda: fit_head("noteheads.s2la", HEAD_W, 1.0))
    add(0xE6, "drum head: harmonic diamond", "noteheads.s2harmonic", lambda: fit_head("noteheads.s2harmonic", 260, 0.8))
    add(0xE7, "drum head: open cross", "noteheads.s1cross", lambda: fit_head("noteheads.s1cross", HEAD_W, 0.85))
    add(0xE8, "drum head: black wedge", "noteheads.u2fa", lambda: fit_head("noteheads.u2fa", HEAD_W, 0.85))
    add(0xE9, "drum head: open wedge", "noteheads.u1fa", lambda: fit_head("noteheads.u1fa", HEAD_W, 0.85))
    add(0xEA, "drum head: black cap", "noteheads.s2ti", lambda: fit_head("noteheads.s2ti", HEAD_W, 0.85))
    add(0xEB, "drum head: open cap", "noteheads.s1ti", lambda: fit_head("noteheads.s1ti", HEAD_W, 0.85))
    add(0xEC, "drum head: black rhombus", "noteheads.s2mi", lambda: fit_head("noteheads.s2mi", HEAD_W))
    add(0xED, "drum head: open rhombus", "noteheads.s1mi", lambda: fit_head("noteheads.s1mi", HEAD_W))
    add(0xEE, "dotted quarter note (metronome, unused entry 9)", "noteheads.s2 + stem + dots.dot",
        lambda: up_stem_note(dot=True))
    dyn = [(0xF0, "ppp"), (0xF1, "pp"), (0xF2, "p"), (0xF3, "mp"), (0xF4, "mf"), (0xF5, "f"), (0xF6, "ff"),
           (0xF7, "fff"), (0xF8, "sffz"), (0xF9, "sf"), (0xFA, "sfz"), (0xFB, "fz"), (0xFC, "fp"),
           (0xFD, "sfp"), (0xFE, "rfz")]
    for c, text in dyn:
        add(c, "dynamic %s" % text, "letters " + " ".join(text), lambda text=text: natural(letters_text(text)))
    add(0xFF, "sign 1: segno (also dynamic type 15)", "scripts.segno", lambda: stand(emm("scripts.segno")))
    return L


# ---------------------------------------------------------------------------------------------

def build(out_path, table_path, source):
    global src
    src = fontforge.open(source)
    font = fontforge.font()
    font.encoding = "UnicodeBmp"
    font.em = EM
    font.ascent = 800
    font.descent = 200
    font.familyname = FAMILY
    font.fontname = FAMILY
    font.fullname = FAMILY
    font.weight = "Regular"
    font.version = VERSION
    font.copyright = COPYRIGHT
    font.comment = ""
    font.fontlog = ""
    font.sfnt_names = ()
    for key, value in (("Family", FAMILY), ("SubFamily", "Regular"), ("UniqueID", FAMILY + " " + VERSION),
                       ("Fullname", FAMILY), ("PostScriptName", FAMILY), ("Version", "Version " + VERSION),
                       ("Copyright", COPYRIGHT), ("License", "SIL Open Font License 1.1"),
                       ("License URL", "https://openfontlicense.org")):
        font.appendSFNTName("English (US)", key, value)

    rows = []
    for cp, role, source, builder in glyph_list():
        layer, advance = builder()
        glyph = font.createChar(cp, "uni%04X" % cp)
        glyph.foreground = layer
        glyph.removeOverlap()
        glyph.correctDirection()
        glyph.round()
        glyph.width = int(round(advance))
        rows.append((cp, role, source))

    # Vertical metrics cover every glyph, so no renderer clips one.
    ymin = min(g.boundingBox()[1] for g in font.glyphs() if g.foreground)
    ymax = max(g.boundingBox()[3] for g in font.glyphs() if g.foreground)
    asc = int(math.ceil(ymax))
    desc = int(math.ceil(-ymin))
    font.os2_winascent = asc
    font.os2_windescent = desc
    font.os2_winascent_add = False
    font.os2_windescent_add = False
    font.hhea_ascent = asc
    font.hhea_descent = -desc
    font.hhea_ascent_add = False
    font.hhea_descent_add = False
    font.hhea_linegap = 0
    font.os2_typoascent = 800
    font.os2_typodescent = -200
    font.os2_typoascent_add = False
    font.os2_typodescent_add = False
    font.os2_typolinegap = 0
    font.os2_vendor = "PTVN"
    font.os2_fstype = 0
    font.os2_weight = 400
    font.os2_use_typo_metrics = False

    font.generate(out_path, flags=("opentype", "omit-instructions", "no-FFTM-table", "no-hints"))
    font.close()
    src.close()
    write_table(table_path, rows, asc, desc)


def write_table(path, rows, asc, desc):
    out = []
    out.append("# TessarinC glyph table")
    out.append("")
    out.append("Generated by `build_font.py`; do not edit by hand. Codes are the one-byte glyph codes of the engine's")
    out.append("glyph tables; a code c is drawn as the character U+0100 + c (codes 241 to 249 as U+00F1 to U+00F9).")
    out.append("Rows without a code are text characters that the time signatures and the ukulele diagrams draw.")
    out.append("Sources name glyphs of LilyPond's music font (SIL OFL 1.1, see resources/fonts/OFL.txt); \"drawn\"")
    out.append("glyphs are built from primitives in the script.")
    out.append("")
    out.append("## Metrics the renderer relies on")
    out.append("")
    out.append("One em (1000 units) is the staff height: the renderer sets the character height to the staff height,")
    out.append("so one staff space is 250 units and the baseline is the bottom staff line.")
    out.append("")
    out.append("| metric | value |")
    out.append("|---|---|")
    out.append("| black and half head advance (D9, D8) | 300 = 0.3 em, the model's head width |")
    out.append("| whole head advance (D7) | 412 = 0.412 em |")
    out.append("| breve head advance (D6) | 614 = 0.614 em |")
    out.append("| note heads | vertically centred on the baseline, one staff space high |")
    out.append("| stem pieces CC, CD, CE | 875 = 28/32 em long (the standard stem); 30 thick |")
    out.append("| rising stem piece CC | advance 300, ink at x 270..300 (the head's right edge) |")
    out.append("| short stem pieces CF, 72 | 125 = half a staff space |")
    out.append("| rising flags BF..C3 | drawn at the foot of the last stem piece; advance 300 like CC |")
    out.append("| ledger line CA | advance 467 = head width + 2/3 staff space, centred on the baseline |")
    out.append("| treble clef 26 | its G-line curl on the second line (250 above the baseline) |")
    out.append("| bass clef 24 | its dots around the fourth line (750 above the baseline) |")
    out.append("| C clef 25 | centred on the middle line (500 above the baseline); tenor is raised one space by the table |")
    out.append("| percussion clef 23 | advance 300, ink centred 125 above the baseline: raised by its layout height 5/4 x 300 it is centred on the middle line |")
    out.append("| common / cut time 3B, 3A | centred one space above the baseline (drawn with the baseline on the second line) |")
    out.append("| time-signature digits U+0030..U+0039 | standing on the baseline, two staff spaces high |")
    out.append("| rest block B4 | stands on the baseline, half a space high (half rest on its line; whole rest drawn half a space higher) |")
    out.append("| rest ledger B5 | lines at 0 and 125: a half rest's line at its foot, a whole rest's line at its head (both are drawn at the rest's point) |")
    out.append("| rising rests B8..BB | each flag level one space higher, so the dots (raised a space per level) meet the top hook |")
    out.append("| augmentation dot A7, accidentals A9..AD | centred on the baseline (the flat's bowl on it); accidentals and dots start at x = 0 |")
    out.append("| marks, signs, dynamics | stand on the baseline from x = 0, except marks 15, 16, 31, 32, 41..46, 48, centred on it |")
    out.append("| trill sign 7A | ink from x = 0, advance = ink width + %d: the trill line repeats it by its advance |" % TRILL_GAP)
    out.append("| staff strip 3D | five lines at 0, 250, 500, 750, 1000; advance 1000 = ink width |")
    out.append("| fret grid 98/97 | advance 750; strings at 50 + 133.75 i; nut at 750, rows 187.5 apart |")
    out.append("| ukulele grid U+0021/U+0022 | advance 425 (height 2.2132 x advance = 940); nut at 940, rows 188 apart |")
    out.append("| vertical metrics | ascent %d, descent %d (cover every glyph) |" % (asc, desc))
    out.append("")
    out.append("## Glyphs")
    out.append("")
    out.append("| code | character | role | source |")
    out.append("|---|---|---|---|")
    for cp, role, source in sorted(rows):
        if cp >= 0x100:
            c = "%02X" % (cp - 0x100)
        elif 0xF1 <= cp <= 0xF9:
            c = "%02X" % cp
        else:
            c = ""
        out.append("| %s | U+%04X | %s | %s |" % (c, cp, role, source))
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "fonts", "TessarinC.ttf"))
    parser.add_argument("--table", default=os.path.join(HERE, "glyphs.md"))
    parser.add_argument("--source", default=find_source_font())
    args = parser.parse_args()
    if not args.source or not os.path.exists(args.source):
        sys.exit("missing %s (Debian package lilypond-fonts)" % SOURCE_GLOB)
    build(args.out, args.table, args.source)


if __name__ == "__main__":
    main()
