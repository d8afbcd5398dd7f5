// Draws every glyph of the music font's tables on a staff, in a grid labelled by code, as the renderer
// places it (baseline on the bottom staff line, heads on lines, marks above, dynamics below, stems and
// flags with their heads), and saves the sheet as PNG pages and one PDF.
//
//   musicfont_sheet [font.ttf] [output prefix] [first cell] [cell count] [zoom]
//
// Defaults: resources/fonts/TessarinC.ttf of the source tree and ./tessarinc-sheet. A red dot marks the
// point each glyph is drawn at. With a cell range, only those cells are drawn, enlarged by the zoom, into
// <prefix>-zoom.png, for a closer look.

#include "engine/model/glyph_tables.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// Turns font codes into positioned glyphs and paints them through one routine for every output.
// main loads the font, builds a flat list of cells (first one per table code, then hand-built
// combinations) and hands it to paintPage, which lays out a grid and calls the sheet's drawCell.
// Cells hold positions in staff spaces, not pixels, so the builders need the sheet only to measure
// glyph widths. The font must be registered with the application before the sheet measures or
// draws anything. PNG pages, PDF and zoomed picture share this path and differ only in the paint
// device and its scale.
constexpr int kStaffHeight = 48;  // pixels; one em
// Pixels per staff space: 48 / 4 = 12. Widths measured in pixels are divided by this before they
// go into an Item, and drawCell multiplies by it again.
constexpr double kSpace = kStaffHeight / 4.0;
constexpr int kCellW = 150;
constexpr int kCellH = 190;
// Columns times rows is the page capacity, 80 cells. paintPage, the page count in main and the
// page size all derive from these constants, so a change here carries through.
constexpr int kColumns = 8;
constexpr int kRows = 10;
constexpr int kMargin = 30;
constexpr double kStaffTop = 70;   // top staff line inside a cell
constexpr double kAnchorX = 55;    // where a cell's main glyph is drawn

// Says which point of the glyph's advance width lies on the item's position: its left end, its
// right end or its middle. The vertical position is the baseline in all three cases.
enum class Align { Left, Right, Centre };

// One glyph and its place in a cell. The builders fill it by position in braces, so the order of
// the fields matters: a new field belongs at the end, with a default.
struct Item {
    char16_t ch;
    double dx = 0;      // staff spaces right of the cell anchor
    double dy = 0;      // staff spaces below the bottom line (negative: up)
    Align align = Align::Left;
    double scale = 1;   // font size relative to the staff height
};

// Items are painted in list order, later ones over earlier ones. With staff off the five lines are
// left out, but dy still counts from where the bottom line would be.
struct Cell {
    QString label;
    bool staff = true;
    std::vector<Item> items;
};

char16_t g(std::uint8_t code) {
    return musicGlyphChar(code);
}

class Sheet {
public:
    explicit Sheet(QString family) : family_(std::move(family)) {}

    // Builds the font for measuring and for drawing alike, so the two agree. Pixel sizes are whole
    // numbers, hence the rounding: scale 0.5 gives 24 and 2 gives 96. Font merging is off so that
    // a glyph absent from the font is not silently borrowed from another one, which would hide the
    // gap on the sheet. Hinting is off so that outlines are not fitted to the pixel grid.
    QFont font(double scale) const {
        QFont f(family_);
        f.setPixelSize(static_cast<int>(std::lround(kStaffHeight * scale)));
        f.setStyleStrategy(QFont::NoFontMerging);
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }

    // The result is in pixels. Callers divide it by kSpace to get staff spaces: an advance of 15
    // pixels is 1.25 spaces.
    double advance(char16_t ch, double scale = 1) const {
        return QFontMetricsF(font(scale)).horizontalAdvance(QChar(ch));
    }

    // Left and top are the cell's corner in unzoomed page pixels; any zoom comes from the
    // painter's own transform. The frame is drawn with whatever brush the painter holds, so
    // callers must pass a painter without a brush.
    void drawCell(QPainter& p, const Cell& cell, double left, double top) const {
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
        p.drawRect(QRectF(left, top, kCellW, kCellH));
        // The bottom line is the zero of all dy values and lies 70 + 48 = 118 pixels below the
        // cell's top. An item at dy -4 is on the top line, at 118 - 48 = 70.
        const double bottomLine = top + kStaffTop + kStaffHeight;
        if (cell.staff) {
            p.setPen(QPen(QColor(0x60, 0x60, 0xC0), 1));
            for (int k = 0; k < 5; ++k)
                p.drawLine(QPointF(left + 8, bottomLine - k * kSpace), QPointF(left + kCellW - 8, bottomLine - k * kSpace));
        }
        for (const Item& item : cell.items) {
            const QFont f = font(item.scale);
            p.setFont(f);
            // The advance is measured at the item's own scale, so right and centre alignment also
            // hold for enlarged or reduced glyphs.
            const double adv = QFontMetricsF(f).horizontalAdvance(QChar(item.ch));
            const double x = left + kAnchorX + item.dx * kSpace;
            const double y = bottomLine + item.dy * kSpace;
            double drawX = x;
            if (item.align == Align::Right)
                drawX = x - adv;
            else if (item.align == Align::Centre)
                drawX = x - adv / 2;
            // The pen is set anew for each item because the dot below leaves the painter without
            // one, and text drawn without a pen does not show.
            p.setPen(Qt::black);
            p.drawText(QPointF(drawX, y), QString(QChar(item.ch)));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE0, 0x20, 0x20));
            // The dot marks x, the point before alignment, not drawX. For a right-aligned glyph it
            // therefore sits at the right end of the advance.
            p.drawEllipse(QPointF(x, y), 1.6, 1.6);
            // Without this reset the frame of the next cell would be filled red.
            p.setBrush(Qt::NoBrush);
        }
        // The label uses an ordinary text font, since the music font's characters are drawn as
        // notation.
        QFont label("DejaVu Sans");
        label.setPixelSize(12);
        p.setFont(label);
        p.setPen(Qt::black);
        p.drawText(QRectF(left + 4, top + kCellH - 20, kCellW - 8, 18), Qt::AlignLeft | Qt::AlignVCenter, cell.label);
    }

private:
    QString family_;
};

// Gives the code as two hex digits, then the character it maps to as four. Upper case is applied
// before the description is added, so that text keeps its own case.
QString codeLabel(std::uint8_t code, const char* what = nullptr) {
    QString s = QStringLiteral("%1  U+%2").arg(code, 2, 16, QLatin1Char('0')).arg(int(g(code)), 4, 16, QLatin1Char('0')).toUpper();
    if (what)
        s += QStringLiteral("  ") + QString::fromUtf8(what);
    return s;
}

bool inRow(std::uint8_t code, std::initializer_list<std::uint8_t> codes) {
    for (auto c : codes)
        if (c == code)
            return true;
    return false;
}

// The placement of one code shown alone, as its drawing routine places it.
Cell singleCell(const Sheet& sheet, std::uint8_t code) {
    // The tests below run from top to bottom and the first match decides the placement. A code
    // that none of them names falls to the last branch, 5.5 spaces above the bottom line, which is
    // 1.5 above the top line.
    Cell cell;
    cell.label = codeLabel(code);
    const char16_t ch = g(code);
    auto add = [&cell](Item item) { cell.items.push_back(item); };
    const bool head = inRow(code, {0xD6, 0xD7, 0xD8, 0xD9, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3,
                                   0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0x21});
    const bool centredMark = inRow(code, {0x4A, 0x4C, 0x2C, 0x7C, 0x7D, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5});
    if (head || inRow(code, {0xA9, 0xAA, 0xAB, 0xAC, 0xAD})) {
        add({ch, 0, -2});  // on the middle line
    } else if (code == 0x23) {
        // Percussion clef: right by half its width, up by its layout height (5/4 of its width).
        const double w = sheet.advance(ch) / kSpace;
        // With an advance of 24 pixels, w is 2 spaces, so the glyph starts 1 space right of the
        // anchor and 2.5 spaces above the bottom line.
        add({ch, w / 2, -1.25 * w});
    } else if (inRow(code, {0x24, 0x25, 0x26, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x47})) {
        add({ch, 0, 0});  // on the bottom line
    } else if (code == 0x46) {
        add({ch, 0, -4});  // bracket top end on the top line
    } else if (code == 0x3C) {
        add({ch, 0, -2});
    } else if (inRow(code, {0x3A, 0x3B})) {
        add({ch, 0, -1, Align::Centre});
    } else if (code == 0x2D) {
        add({ch, 0, -1, Align::Right});
    } else if (code >= 0xB3 && code <= 0xBB) {
        add({ch, 0, code == 0xB4 ? -2.5 : -2});  // whole rest half a space up
    } else if (code == 0xA7) {
        add({ch, 0, -2.5});  // in the third space
    } else if (code >= 0xF0) {
        add({ch, 0, 2.5});  // dynamics below the staff
    } else if (centredMark) {
        add({ch, 0, -5.5, Align::Centre});
    } else if (code == 0x8F || code == 0x90) {
        add({ch, 0.8, 0, Align::Centre});
    } else if (code == 0xCC) {
        // This glyph is shown with a head for reference. Both are right-aligned at the same x, so
        // their right edges meet whatever their widths are.
        add({g(0xD9), 1.2, -2, Align::Right});
        add({ch, 1.2, -2, Align::Right});
    } else if (code == 0xCE) {
        // Here the head and the glyph share their left edge instead, so no width is needed.
        add({g(0xD9), 0, -3});
        add({ch, 0, -3});
    } else if (inRow(code, {0xCD, 0xCF, 0x72, 0xCA, 0xCB})) {
        add({ch, 0, -2});
    } else if (inRow(code, {0x89, 0x92, 0x93, 0x94, 0x95, 0x96, 0xC4, 0xEE, 0x28, 0x29, 0x2C})) {
        cell.staff = false;
        add({ch, 0, 0});
    } else if ((code >= 0x97 && code <= 0xA6) || code == 0x20) {
        cell.staff = false;
        // Starts 24 pixels left of the usual anchor, leaving more room to the right in the cell.
        add({ch, -2, 0});
    } else {
        add({ch, 0, -5.5});  // marks and signs above the staff
    }
    return cell;
}

std::vector<Cell> compositeCells(const Sheet& sheet) {
    std::vector<Cell> cells;
    // Width of the 0xD9 head in staff spaces. Right-aligning at hw puts the head's left edge back
    // on the cell anchor while stem and flag line up with its right edge.
    const double hw = sheet.advance(g(0xD9)) / kSpace;
    // Rising stems with flags: head and stem right-aligned at the head's right edge, the flag at the
    // foot of the (single, standard) stem piece.
    for (int v = 4; v <= 8; ++v) {
        Cell c{codeLabel(codeUpTail[v], "flag up"), true, {}};
        c.items.push_back({g(0xD9), hw, 0, Align::Right});
        c.items.push_back({g(codeUpBar), hw, 0, Align::Right});
        c.items.push_back({g(codeUpTail[v]), hw, 0, Align::Right});
        cells.push_back(c);
    }
    // Falling stems hang from the head's left edge, so all three glyphs are left-aligned at 0 and
    // need no head width. The head is on the top line to leave room below.
    for (int v = 4; v <= 8; ++v) {
        Cell c{codeLabel(codeDownTail[v], "flag down"), true, {}};
        c.items.push_back({g(0xD9), 0, -4});
        c.items.push_back({g(codeDownBar), 0, -4});
        c.items.push_back({g(codeDownTail[v]), 0, -4});
        cells.push_back(c);
    }
    {
        Cell c{codeLabel(0xBD, "grace up"), true, {}};
        c.items.push_back({g(0xD9), hw, -1, Align::Right});
        c.items.push_back({g(codeUpBar), hw, -1, Align::Right});
        c.items.push_back({g(codeUpTail[4]), hw, -1, Align::Right});
        // The added stroke is right-aligned half a head width beyond the stem: with hw = 1.2 its
        // right edge is at 1.8. The falling form further down shifts left by a quarter of the
        // width instead, to -0.3.
        c.items.push_back({g(codeGraceAdd[0]), hw + hw / 2, -1, Align::Right});
        cells.push_back(c);
        Cell d{codeLabel(0xBE, "grace down"), true, {}};
        d.items.push_back({g(0xD9), 0, -4});
        d.items.push_back({g(codeDownBar), 0, -4});
        d.items.push_back({g(codeDownTail[4]), 0, -4});
        d.items.push_back({g(codeGraceAdd[1]), -hw / 4, -4});
        cells.push_back(d);
    }
    {
        // A long rising stem built from two overlapping pieces (1.5 standard lengths).
        Cell c{codeLabel(0xCC, "long stem"), true, {}};
        c.items.push_back({g(0xD9), hw, 1, Align::Right});
        c.items.push_back({g(codeUpBar), hw, 1, Align::Right});
        // The second piece is moved up by 1.75 spaces, to 1 - 1.75 = -0.75. The flag takes the
        // same offset, because it belongs to the topmost piece and not to the one at the head.
        c.items.push_back({g(codeUpBar), hw, 1 - 1.75, Align::Right});
        c.items.push_back({g(codeUpTail[5]), hw, 1 - 1.75, Align::Right});
        cells.push_back(c);
    }
    // Ledger lines: heads two spaces above and below the staff, two pieces per line.
    for (const std::uint8_t head : {std::uint8_t{0xD9}, std::uint8_t{0xD7}}) {
        Cell c{codeLabel(0xCA, head == 0xD9 ? "ledgers" : "ledgers, whole"), true, {}};
        const double h = sheet.advance(g(head)) / kSpace;
        const double L = sheet.advance(g(codeShortLine)) / kSpace;
        // How far the ledger line reaches past the head on each side, in staff spaces.
        const double o = 1.0 / 3;
        for (const double y : {-5.0, -6.0, 1.0, 2.0}) {
            c.items.push_back({g(codeShortLine), -o, y});
            // The second piece is placed from its right end, so the line ends at h + o. With h =
            // 1.25 and L = 1 the pieces run from -0.33 to 0.67 and from 0.58 to 1.58 and overlap
            // slightly. They join only while 2L is at least h + 2o. For the other head the second
            // piece simply starts at the head's left edge.
            c.items.push_back({g(codeShortLine), head == 0xD9 ? h + o - L : 0, y});
        }
        c.items.push_back({g(head), 0, -6});
        c.items.push_back({g(head), 0, 2});
        cells.push_back(c);
    }
    // Rests outside the staff with their ledger glyph: half rest on its line, whole rest half a space up.
    {
        Cell c{codeLabel(0xB5, "rest ledgers"), true, {}};
        c.items.push_back({g(codeRest[1]), -2.5, 2});
        c.items.push_back({g(codeRest[2]), -2.5, 2});
        c.items.push_back({g(codeRest[1]), 1.5, 2 - 0.5});
        c.items.push_back({g(codeRest[2]), 1.5, 2 - 0.5});
        cells.push_back(c);
        Cell d{codeLabel(0xB4, "whole | half rest"), true, {}};
        // Whole and half rest are the same glyph, codeRest[1]; only the height tells them apart.
        // The left one is raised half a space to -2.5, the right one stays on the middle line.
        d.items.push_back({g(codeRest[1]), -2.5, -2 - 0.5});
        d.items.push_back({g(codeRest[1]), 1.5, -2});
        cells.push_back(d);
    }
    // Clefs with their second glyphs.
    for (int type = 4; type <= 8; ++type) {
        const STMARK e = ClefTB[type];
        Cell c{QStringLiteral("clef type %1").arg(type), true, {}};
        // Type 4 has its main glyph on the second line from the bottom, one space up. The other
        // types stay on the bottom line, except type 8, which is offset by its width just as
        // singleCell does for code 0x23.
        double dy = type == 4 ? -1.0 : 0.0;
        double dx = 0;
        if (type == 8) {
            const double w = sheet.advance(g(e.mainCode)) / kSpace;
            dx = w / 2;
            dy = -1.25 * w;
        }
        c.items.push_back({g(e.mainCode), dx, dy});
        // A second code of 0 means there is no second glyph. Its offsets count from the cell
        // anchor, not from the shifted main glyph. The horizontal one is in pixels of the 48-pixel
        // staff and the vertical one in eighths of a space: 6 and 4 both come to half a space.
        if (e.secondCode)
            c.items.push_back({g(e.secondCode), e.xOffset / kSpace, e.yOffset / 8.0});
        cells.push_back(c);
    }
    // Key signatures: treble sharps and bass flats, seven each, a sharp's width apart.
    for (int kind = 0; kind < 2; ++kind) {
        Cell c{kind == 0 ? QStringLiteral("7 sharps, treble") : QStringLiteral("7 flats, bass"), true, {}};
        const std::uint8_t acc = codeAcci[kind + 1];
        // The spacing is measured on 0xA9 for both kinds, so sharps and flats get the same pitch,
        // with 0.2 spaces of air between them.
        const double a = sheet.advance(g(0xA9)) / kSpace + 0.2;
        for (int i = 0; i < 7; ++i)
            c.items.push_back({g(acc), -3.5 + i * a, nKeyPos[kind][kind == 0 ? 0 : 1][i] / 2.0});
        cells.push_back(c);
    }
    // Time signatures: text digits on the middle and bottom lines, a parenthesis in the double font,
    // the plus on the second line.
    {
        Cell c{QStringLiteral("3/4 + (6/8)"), true, {}};
        // Digits and signs are given as plain characters and do not go through g(), because text
        // characters are looked up in the font directly.
        c.items.push_back({u'3', -3, -2});
        c.items.push_back({u'4', -3, 0});
        c.items.push_back({u'+', -1.2, -1});
        // Scale 2 draws the parenthesis at 96 pixels. Only the glyph grows; its position is still
        // in spaces of the normal staff.
        c.items.push_back({u'(', 0.2, -0.25, Align::Left, 2});
        c.items.push_back({u'6', 1.6, -2});
        c.items.push_back({u'8', 1.6, 0});
        c.items.push_back({u')', 3.0, -0.25, Align::Left, 2});
        cells.push_back(c);
        Cell d{QStringLiteral("text ; and :"), true, {}};
        d.items.push_back({u';', -2, -1, Align::Centre});
        d.items.push_back({u':', 2, -1, Align::Centre});
        cells.push_back(d);
        Cell e{QStringLiteral("text 0123456789"), true, {}};
        // Even digits go on the middle line and odd ones on the bottom line, at 24 pixels. Steps
        // of 0.9 spaces run from -4.2 to 3.9, which keeps all ten inside the cell.
        for (int i = 0; i < 10; ++i)
            e.items.push_back({char16_t(u'0' + i), -4.2 + i * 0.9, (i % 2) ? 0.0 : -2.0, Align::Left, 0.5});
        cells.push_back(e);
    }
    // Bar lines with their repeat dots as drawn on a staff.
    {
        Cell c{QStringLiteral("bar glyphs 40 41 42 44 45"), true, {}};
        double x = -4;
        for (const std::uint8_t code : {0x40, 0x41, 0x42, 0x44, 0x45}) {
            c.items.push_back({g(code), x, 0});
            // Each glyph moves x on by its own width plus 0.6 spaces, so narrow and wide bars keep
            // the same gap. An advance of 12 pixels gives a step of 1.6.
            x += sheet.advance(g(code)) / kSpace + 0.6;
        }
        cells.push_back(c);
        // Bracket on one staff: body at the bottom, ends at top and bottom.
        Cell b{QStringLiteral("bracket 3F 46 47"), true, {}};
        // In each row of codeBracket, entry 0 is the body, 1 the top end and 2 the bottom end. The
        // heights below depend on that order.
        b.items.push_back({g(codeBracket[0][0]), -0.5, 0});
        b.items.push_back({g(codeBracket[0][1]), -0.5, -4});
        b.items.push_back({g(codeBracket[0][2]), -0.5, 0});
        b.items.push_back({g(codeBracket[1][0]), 2, 0});
        b.items.push_back({g(codeBracket[1][1]), 2, -4});
        b.items.push_back({g(codeBracket[1][2]), 2, 0});
        cells.push_back(b);
    }
    // Multi-measure rest end strokes around the bar (drawn with pen in the renderer).
    {
        Cell c{codeLabel(0x2D, "multi-rest ends"), true, {}};
        // Only the end strokes are glyphs, so the bar between them is left out here. Their right
        // edges are 8 spaces apart.
        c.items.push_back({g(codeLongRestBar), -3, -1, Align::Right});
        c.items.push_back({g(codeLongRestBar), 5, -1, Align::Right});
        cells.push_back(c);
    }
    // Trill line and rolled chord.
    {
        Cell c{QStringLiteral("trill line 7A 77"), true, {}};
        double x = -4;
        c.items.push_back({g(codeTrill[0]), x, -5.5});
        x += sheet.advance(g(codeTrill[0])) / kSpace;
        const double w = sheet.advance(g(codeTrill[1])) / kSpace;
        // Each wave piece advances by three quarters of its width, so neighbours overlap by a
        // quarter and the line has no gaps. With w = 2 the pieces start 0, 1.5, 3 and 4.5 spaces
        // after the opening glyph.
        for (int i = 0; i < 4; ++i, x += w - w / 4)
            c.items.push_back({g(codeTrill[1]), x, -5.5});
        cells.push_back(c);
        Cell r{codeLabel(codeRollV, "rolled chord"), true, {}};
        // Four pieces stacked one space apart, from the bottom line up to -3, one space left of
        // the heads.
        for (int i = 0; i < 4; ++i)
            r.items.push_back({g(codeRollV), -1, -double(i)});
        r.items.push_back({g(0xD9), 0, 0});
        r.items.push_back({g(0xD9), 0, -2});
        r.items.push_back({g(0xD9), 0, -4});
        cells.push_back(r);
    }
    // Octave and pedal lines start glyphs.
    {
        Cell c{QStringLiteral("8va 8vb Ped *"), true, {}};
        c.items.push_back({g(codePedal[1]), -4, -5.5});
        c.items.push_back({g(codePedal[2]), 0.5, -5.5});
        // At dy 3 the baseline is 118 + 36 = 154 pixels down the cell, still above the label,
        // which begins at 170.
        c.items.push_back({g(codePedal[3]), -4, 3});
        c.items.push_back({g(codeFlowerMark), 1.5, 3});
        cells.push_back(c);
    }
    // Metronome mark: ( quarter = half. )
    {
        Cell c{QStringLiteral("metronome"), false, {}};
        double x = -3.5;
        // Places a glyph at the running x and then moves x past it plus a gap of 0.3 spaces. The
        // order of the calls is therefore the order on the page.
        auto put = [&](std::uint8_t code, double dy = 0) {
            c.items.push_back({g(code), x, dy});
            x += sheet.advance(g(code)) / kSpace + 0.3;
        };
        put(codeParenthLeft);
        put(codeNote[3], -0.5);
        // The equals sign is made of two minus glyphs. The position is saved before the first one
        // moves x on, and the second is added directly at that position, 0.6 spaces higher, so x
        // advances only once.
        const double m = x;
        put(codeMinus);
        c.items.push_back({g(codeMinus), m, -0.6});
        put(codeNote[2], -0.5);
        put(codeDot, -0.5);
        put(codeParenthRight);
        cells.push_back(c);
    }
    // Guitar diagram as the fret-board symbol lays it out: grid, an arc, markers and dots.
    {
        Cell c{QStringLiteral("guitar C (nut)"), false, {}};
        const double w = sheet.advance(g(codeBoard[0])) / kSpace;  // W = w * 105/100, H = w
        const double W = w * 1.05, H = w;
        const double x0 = -3.5, y0 = -5.5;
        // Board glyphs are anchored at their lower left corner, so y0 is the top edge of the grid
        // and the baseline is y0 + H.
        c.items.push_back({g(codeBoard[1]), x0, y0 + H});
        // One entry per string from the left: 255 and 0 choose the two marker glyphs, any other
        // value is the row of a dot.
        const int marks[6] = {255, 3, 2, 0, 1, 0};
        for (int i = 0; i < 6; ++i) {
            if (marks[i] == 255)
                c.items.push_back({g(codeOX[0]), x0 + W * i / 6, y0 + H});
            else if (marks[i] == 0)
                c.items.push_back({g(codeOX[1]), x0 + W * i / 6, y0 + H});
            else
                c.items.push_back({g(codeOX[2]), x0 + W * i / 6, y0 + H * marks[i] / 4});
        }
        cells.push_back(c);
        Cell d{QStringLiteral("guitar barre, 5fr"), false, {}};
        d.items.push_back({g(codeBoard[0]), x0, y0 + H});
        d.items.push_back({g(codeFr[5]), x0, y0 + H});
        // An arc for row r has its baseline at (r + 3) quarters of H plus H / 24, while a dot in
        // that row is at r quarters. Row 1 gives 4/4 here and row 3 gives 6/4 below. The arc index
        // is the number of string gaps it spans: 5 from string 0 to 5, and 2 from string 2 to 4.
        d.items.push_back({g(codeArc[5]), x0, y0 + H * 4 / 4 + H / 24});
        for (int i = 0; i < 6; ++i)
            d.items.push_back({g(codeOX[2]), x0 + W * i / 6, y0 + H / 4});
        d.items.push_back({g(codeArc[2]), x0 + W * 2 / 6, y0 + H * 6 / 4 + H / 24});
        for (const int i : {2, 4})
            d.items.push_back({g(codeOX[2]), x0 + W * i / 6, y0 + H * 3 / 4});
        cells.push_back(d);
        Cell u{QStringLiteral("ukulele, barre row 1"), false, {}};
        // The ukulele table already holds character values, so they are cast and not passed
        // through g().
        const double uw = sheet.advance(char16_t(codeBoardUkulele[0])) / kSpace;
        const double G = w;
        const double UH = uw * 2.213232323232323;
        u.items.push_back({char16_t(codeBoardUkulele[1]), x0, y0 + UH});
        u.items.push_back({char16_t(codeBoardUkulele[2]), x0, y0 + UH * 1 / 5});
        const int umarks[4] = {0, 2, 255, 3};
        for (int i = 0; i < 4; ++i) {
            // Strings are spaced by the guitar board's width G, not by the ukulele's own, and
            // shifted left by G / 20. With G = 6 the strings are 1 space apart, starting 0.3 left
            // of x0.
            const double x = x0 + i * G / 6 - G / 20;
            if (umarks[i] == 255 || umarks[i] == 0)
                u.items.push_back({g(umarks[i] ? codeOX[0] : codeOX[1]), x, y0 + UH * 35 / 45});
            else
                u.items.push_back({g(codeOX[2]), x, y0 + UH * umarks[i] / 5});
        }
        cells.push_back(u);
    }
    return cells;
}

// Draws the cells from index first on, up to one page of them, and stops early at the end of the
// list, so a last page may be partly empty. The white fill is needed because a new QImage has
// undefined contents.
void paintPage(QPainter& p, const Sheet& sheet, const std::vector<Cell>& cells, std::size_t first) {
    p.fillRect(QRectF(0, 0, 2 * kMargin + kColumns * kCellW, 2 * kMargin + kRows * kCellH), Qt::white);
    for (std::size_t i = 0; i < std::size_t(kColumns * kRows) && first + i < cells.size(); ++i) {
        // Cells run along rows: i = 10 is column 2 of row 1, at left 30 + 300 = 330 and top 30 +
        // 190 = 220.
        const double left = kMargin + double(i % kColumns) * kCellW;
        const double top = kMargin + double(i / kColumns) * kCellH;
        sheet.drawCell(p, cells[first + i], left, top);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before the application object is created. Offscreen lets the
    // tool run without a display, and a platform already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const QString fontPath = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(PARTIVONA_SOURCE_DIR "/resources/fonts/TessarinC.ttf");
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("tessarinc-sheet");
    // The font database needs the application object, so this cannot move above it. A negative id
    // means that the file could not be loaded.
    const int id = QFontDatabase::addApplicationFont(fontPath);
    if (id < 0) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(fontPath));
        return 1;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // Qt substitutes another font for an unknown family without an error, so the name is checked
    // here before a whole sheet is drawn in the wrong face.
    if (families.isEmpty() || families.front() != QStringLiteral("TessarinC")) {
        std::fprintf(stderr, "%s is not the face TessarinC\n", qPrintable(fontPath));
        return 1;
    }
    const Sheet sheet(families.front());

    std::vector<Cell> cells;
    // The order of this list fixes the cell numbers that the range arguments refer to, counted
    // from 0: table codes first, then the composites.
    for (const std::uint8_t code : tableGlyphCodes())
        cells.push_back(singleCell(sheet, code));
    for (Cell& c : compositeCells(sheet))
        cells.push_back(std::move(c));

    // A range needs both the first cell and the count; with the first cell alone the full sheet is
    // drawn. Text that is not a number reads as 0, which gives first cell 0, a count of 1 and a
    // zoom of 1.
    if (argc > 4) {
        const std::size_t first = std::size_t(std::max(0, std::atoi(argv[3])));
        const std::size_t count = std::size_t(std::max(1, std::atoi(argv[4])));
        const double zoom = argc > 5 ? std::max(1.0, std::atof(argv[5])) : 2.0;
        std::vector<Cell> part;
        for (std::size_t i = first; i < cells.size() && i < first + count; ++i)
            part.push_back(cells[i]);
        // Rounds up, so 10 cells need 2 rows and 8 columns. At zoom 2 the picture is then 2520 by
        // 880 pixels. A range past the end leaves no cells and gives just the blank margins.
        const int rows = int((part.size() + kColumns - 1) / kColumns);
        const int columns = int(std::min<std::size_t>(part.size(), kColumns));
        QImage image(int((2 * kMargin + columns * kCellW) * zoom), int((2 * kMargin + rows * kCellH) * zoom),
                     QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Scaling the painter enlarges the outlines themselves, so the zoomed glyphs stay sharp
        // and the layout code needs no change.
        p.scale(zoom, zoom);
        paintPage(p, sheet, part, 0);
        // Painting is ended before the image is saved, so that the file holds the finished
        // drawing.
        p.end();
        return image.save(prefix + QStringLiteral("-zoom.png")) ? 0 : 1;
    }

    const int pageW = 2 * kMargin + kColumns * kCellW;
    const int pageH = 2 * kMargin + kRows * kCellH;
    const std::size_t perPage = std::size_t(kColumns * kRows);
    const int pages = int((cells.size() + perPage - 1) / perPage);

    QPdfWriter pdf(prefix + QStringLiteral(".pdf"));
    pdf.setResolution(144);
    // At 144 dots per inch one PDF unit equals one PNG pixel: 1260 by 1960 pixels become 630 by
    // 980 points. With that and the zero margins, paintPage can use the same coordinates for both.
    pdf.setPageSize(QPageSize(QSizeF(pageW * 72.0 / 144, pageH * 72.0 / 144), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator(QStringLiteral("musicfont_sheet"));
    QPainter pdfPainter(&pdf);
    for (int page = 0; page < pages; ++page) {
        // The writer already opens with a first page, so a new one is started only between pages;
        // otherwise the PDF would begin with a blank sheet.
        if (page > 0)
            pdf.newPage();
        paintPage(pdfPainter, sheet, cells, std::size_t(page) * perPage);

        QImage image(pageW, pageH, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        paintPage(p, sheet, cells, std::size_t(page) * perPage);
        p.end();
        const QString png = prefix + QStringLiteral("-%1.png").arg(page + 1);
        // A failed save ends the run with status 1, and the pages saved before it stay on disk.
        if (!image.save(png)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
            return 1;
        }
    }
    // Ending the painter completes the PDF, so it comes before the success message.
    pdfPainter.end();
    std::printf("%zu cells on %d pages: %s-N.png, %s.pdf\n", cells.size(), pages, qPrintable(prefix), qPrintable(prefix));
    return 0;
}
