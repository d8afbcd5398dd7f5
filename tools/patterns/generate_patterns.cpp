// Writes the recognition pattern data (720512 bytes) and its manifest.
//
//   partivona_patterns OUTPUT.bin MANIFEST.tsv FONT_DIR
//
// Everything is deterministic: note heads are drawn from the music fonts with fixed pseudo-random variations
// (own generator, no library distributions), cut out exactly as the note-head stage cuts its candidates, turned
// into feature vectors by the engine's own feature code and clustered into templates. The cost table is
// calibrated on the same samples and on windows of other ink. The word recogniser's character tables are
// trained from rendered text (character_training.h), the symbol templates of table A from music glyphs on
// synthetic staves (symbol_training.h).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/model/glyph_tables.h"
#include "platform/core/byte_stream.h"
#include "recognition/frame/pattern_data.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/page/probes.h"
#include "recognition/text/character_tables.h"
#include "tools/patterns/character_training.h"
#include "tools/patterns/pattern_random.h"
#include "tools/patterns/symbol_training.h"
#include "tools/patterns/template_clustering.h"

namespace {

using namespace recognition;

// Seeds the one random stream that main hands through head scenes, other-ink windows and report
// windows in turn. One extra or missing draw shifts each later sample, so adding a draw changes
// the output data as much as a new seed does.
constexpr std::uint32_t kSeed = 20261212;
constexpr std::uint32_t kLayoutVersion = 1;
// Staff spacings in pixels. Training heads step through the whole numbers 10 to 49, each shifted
// by up to 0.4, while other ink draws its spacing evenly from the same range.
constexpr int kMinSpacing = 10;
constexpr int kMaxSpacing = 49;
// Acceptance thresholds of the note-head stage, by list (kinds 0, 1, 2, 4).
constexpr int kAcceptance[4] = {3400, 3200, 3000, 2960};
// Turns a list index (0 to 3) into the engine's head kind. The arrays of four here are indexed by
// list, not by kind, and Generator::listOf is the way back.
constexpr int kListKind[4] = {kHeadFilled, kHeadOpen, kHeadWhole, kHeadSmall};
// Cluster counts by list. If all 72 templates come about, they take 72 * 204 = 14688 bytes of
// section 2, and what is left there limits the number of symbol templates.
constexpr int kTemplatesPerKind[4] = {24, 16, 12, 20};
// True matches should score well inside the thresholds: the 97th percentile of the training heads' best
// distance is placed at this share of the smallest threshold.
// Small heads: rests, flags and slashes fit their small window often, so their weights are much sharper; this
// leaves the true small heads (grace notes) near the threshold, a trade calibrated on the development pages.
constexpr double kPositiveTarget[4] = {0.62, 0.62, 0.62, 1.5};
// With kPositiveTarget this fixes the calibration goal: for filled heads 0.62 * 3400 = 2108, for
// small heads 1.5 * 2960 = 4440. The second lies above its own threshold, so part of the small
// training heads is given up.
constexpr double kPositivePercentile = 0.97;
// Added to each mean deviation. Without it a feature that is the same in all samples would have
// spread 0, and the divisions by spread would give it unlimited weight.
constexpr double kMinSpread = 1.5;
// Cost of a difference equal to one spread. A difference of 10 in a class of spread 3 costs 12 *
// 10 / 3 = 40.
constexpr double kCostScale = 12;
constexpr int kWeightingWindows = 500;  // windows of other ink per kind for the feature weights
// Windows of other ink cut at its own run ends per kind, and the rounds of weight refinement against those of
// them that score below this share of the threshold (a kind with fewer than 10 such windows stops refining).
constexpr int kConfusableWindows = 1500;
// For filled heads this lets in windows up to distance 1.2 * 3400 = 4080, so ink just outside
// acceptance also shapes the weights.
constexpr double kConfusableShare = 1.2;
constexpr int kRefineRounds = 3;

using patterns::Random;

// The code points differ by font: the first font has its own codes, the other three share the
// Unicode music symbols.
struct FontSpec {
    std::string name;
    std::string path;
    char32_t filled, open, whole;
};

// An outline at the raw font's 200 pixels to the em. Callers scale it and move the centre of box
// to the place they want, so the glyph's baseline and side bearings have no effect.
struct Glyph {
    QPainterPath path;
    QRectF box;
    bool valid = false;
};

// Returns an invalid glyph instead of failing when the font has no outline for the code. Callers
// must test valid before they divide by the height of box.
Glyph loadGlyph(const QRawFont& font, char32_t code) {
    Glyph g;
    const QString text = QString::fromUcs4(&code, 1);
    const QList<quint32> indexes = font.glyphIndexesForString(text);
    // Index 0 is a font's missing-glyph shape. Without this test its box or blank would be drawn
    // and learned as if it were the symbol.
    if (indexes.size() != 1 || indexes[0] == 0) return g;
    g.path = font.pathForGlyph(indexes[0]);
    g.box = g.path.boundingRect();
    g.valid = !g.box.isEmpty();
    return g;
}

// A 1-bit canvas with a grey stage for blur and noise.
struct Canvas {
    int width = 0, height = 0;
    // Row by row, one byte per pixel, width bytes to a row without padding.
    std::vector<std::uint8_t> ink;  // 1 black
    // Pixels outside the canvas read as white, so cut windows may hang over the edge and run tests
    // may look at x - 1 and x + 1 without a check.
    bool black(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<std::size_t>(y) * width + x]; }
};

// The default values give a plain cut at mid-grey. A higher threshold turns more grey pixels black
// and so thickens the ink, a lower one thins it.
struct Degrade {
    bool blur = false;
    double noise = 0;      // grey levels (0..255 scale)
    double threshold = 128;
};

// Only the rectangle x0..x1-1, y0..y1-1 is converted (the cut-out lies inside it); the rest stays white.
Canvas binarise(const QImage& grey, const Degrade& d, Random& rnd, int x0, int y0, int x1, int y1) {
    const int w = grey.width(), h = grey.height();
    // Clipping lets callers pass rectangles larger than the image. It also settles how many noise
    // values are drawn, so a change to a caller's rectangle shifts the random stream whenever
    // noise is on.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w);
    y1 = std::min(y1, h);
    Canvas c;
    c.width = w;
    c.height = h;
    c.ink.assign(static_cast<std::size_t>(w) * h, 0);
    // Reads outside the image repeat the nearest edge pixel, so blur at the border does not mix in
    // a false dark or white frame. One byte per pixel is assumed, hence the Grayscale8 images.
    auto at = [&](int x, int y) { return static_cast<double>(grey.constScanLine(std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1)]); };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            double v = at(x, y);
            if (d.blur) {
                // The weights 4, 2 and 1 add up to 16, so flat areas keep their grey. A lone black
                // pixel on white becomes 255 * 12 / 16 = 191 and vanishes at threshold 128, while
                // a black line one pixel wide becomes 127.5 and just survives.
                v = (4 * v + 2 * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) +
                     at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 16;
            }
            // A clean pass draws nothing from rnd, so only noisy scenes move the stream on here.
            if (d.noise > 0) v += d.noise * rnd.gauss();
            c.ink[static_cast<std::size_t>(y) * w + x] = v < d.threshold ? 1 : 0;
        }
    return c;
}

// One drawn head with the geometry the note-head stage would find for it.
struct HeadScene {
    int kind = kHeadFilled;
    int position = 0;          // staff position, -4 top line .. 4 bottom line
    double spacing = 20;
    int stem = 0;              // 0 none, 1 up on the right, -1 down on the left
    double angle = 0;          // degrees
    double heightRatio = 1.0;  // head height in spacings
    // Applied to the full drawing only. The head's left and right edges are measured on a clean
    // drawing of the head alone.
    Degrade degrade;
    // Whole pixels by which the cut's edges miss the measured ones, so that templates learn
    // windows that are slightly off.
    int leftJitter = 0, rightJitter = 0;
    double yJitter = 0;
    int neighbour = 0;         // 1: a second head a step away (chord second)
};

// One cut window reduced to what clustering and scoring need. The pixels are not kept.
struct Sample {
    std::array<std::uint8_t, kShapeFeatureBytes> vector{};
    // Window width in 1/32 of the staff spacing, which makes widths comparable between sizes: 20
    // pixels at spacing 16 are 40 bins.
    double widthBins = 0;
    int list = 0;
};

// Draws heads and other ink and cuts them into Samples; headSample, otherSample and
// alignedOtherSample all end in cut, so their vectors are comparable. Check fontMissing after
// construction and before sampling: font indexes are used unchecked, and alignedOtherSample relies
// on the first font being in place 0.
class Generator {
public:
    // Every font must load: data drawn from fewer fonts would differ from machine to machine.
    explicit Generator(const std::vector<FontSpec>& fonts) {
        // A font that fails is skipped rather than ending the loop, so one run names all the fonts
        // that are missing.
        for (const FontSpec& f : fonts) {
            QRawFont raw(QString::fromStdString(f.path), 200, QFont::PreferNoHinting);
            if (!raw.isValid()) {
                std::fprintf(stderr, "patterns: font %s not found (scripts/install-deps installs it)\n", f.path.c_str());
                missing_ = true;
                continue;
            }
            LoadedFont lf;
            lf.name = f.name;
            lf.filled = loadGlyph(raw, f.filled);
            lf.open = loadGlyph(raw, f.open);
            lf.whole = loadGlyph(raw, f.whole);
            lf.raw = raw;
            // Only the filled and open heads are required. A font without a whole-note head is
            // kept, and headSample then returns false for that kind.
            if (!lf.filled.valid || !lf.open.valid) {
                std::fprintf(stderr, "patterns: font %s lacks head glyphs\n", f.path.c_str());
                missing_ = true;
                continue;
            }
            fonts_.push_back(lf);
        }
        // Direction and compression must be ready before the first cut. The cost table is left
        // unset here because main builds it separately.
        BuildCompressionTable(tables_.compression);
        tables_.direction.adopt(EngineTable<std::uint8_t>::allocateZeroed(kDirectionTableBytes), kDirectionTableBytes);
        buildDirectionTable(tables_.direction.data());
    }

    std::size_t fontCount() const { return fonts_.size(); }
    bool fontMissing() const { return missing_; }
    std::string fontNames() const {
        std::string s;
        for (const auto& f : fonts_) s += (s.empty() ? "" : ", ") + f.name;
        return s;
    }
    const ShapeFeatureTables& tables() const { return tables_; }

    // Fills a byte pair for each pair of gradient sizes a and b: the share for the axis bin, then
    // the share for the diagonal bin. For (100, 0) it stores 70 and 0, for (100, 100) it stores 0
    // and 99.
    static void buildDirectionTable(std::uint8_t* table) {
        // Shares proportional to the gradient's angle between the axis bin and the diagonal bin.
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                // The factor 0.7 keeps the longest gradient inside a byte: 0.7 * sqrt(2) * 255 is
                // about 252.
                const double m = 0.7 * std::sqrt(double(a) * a + double(b) * b);
                const double lo = std::min(a, b), hi = std::max(a, b);
                // Taking the smaller over the larger folds both orders of a and b onto the same 0
                // to 45 degrees, so phi stays within 0 to 1. A zero gradient gives phi 0 and two
                // zero shares.
                const double phi = hi > 0 ? std::atan2(lo, hi) / (M_PI / 4) : 0;  // 0 axis .. 1 diagonal
                const std::size_t e = DirectionEntry(a, b);
                table[e] = static_cast<std::uint8_t>(std::min(255.0, std::round(m * (1 - phi))));
                table[e + 1] = static_cast<std::uint8_t>(std::min(255.0, std::round(m * phi)));
            }
    }

    // Draws a scene and cuts the window the note-head stage would score. False when the head is unusable.
    bool headSample(const HeadScene& s, std::size_t fontIndex, Random& rnd, Sample& out) {
        const LoadedFont& font = fonts_[fontIndex];
        // Small heads have no glyph of their own: they are the filled head drawn at a smaller
        // heightRatio.
        const Glyph* glyph = s.kind == kHeadOpen ? &font.open : s.kind == kHeadWhole ? &font.whole : &font.filled;
        if (!glyph->valid) return false;
        const double d = s.spacing;
        const int size = static_cast<int>(std::ceil(d * 5));
        // The canvas is centred on the head; staff lines beyond it are clipped.
        const double cx = size / 2.0 + 0.37, headY = size / 2.0 + 0.21;
        // Works back from the head to the staff. At spacing 20 and position -4 the middle line
        // lies 40 pixels below the head, which puts the head on the top line.
        const double staffMiddle = headY - s.position * d / 2;
        // Whole pixels and at least one: 1 at spacing 10, 5 at spacing 49.
        const double lineThickness = std::max(1.0, std::round(d * 0.11));
        // Scales by the height of the outline, not by the em, so fonts with differently sized
        // heads give equal heads. With heightRatio 1 the head is exactly one spacing high.
        const double scale = s.heightRatio * d / glyph->box.height();
        const double headW = glyph->box.width() * scale, headH = glyph->box.height() * scale;

        // Runs twice with the same geometry. The headOnly drawing leaves out staff, ledger lines,
        // stem and neighbour, whose ink would otherwise run into the head and hide its true left
        // and right ends.
        auto paint = [&](QImage& img, bool headOnly) {
            img.fill(255);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            // Turns the drawing about the head's centre. The head stays where the window will be
            // cut, and lines and stem tilt around it.
            p.translate(cx, headY);
            p.rotate(s.angle);
            p.translate(-cx, -headY);
            if (!headOnly) {
                for (int k = -2; k <= 2; ++k) {
                    const double y = staffMiddle + k * d;
                    p.fillRect(QRectF(0, y - lineThickness / 2, size, lineThickness), Qt::black);
                }
                // Ledger lines between the staff and a head outside it.
                for (int lp = 6; lp <= std::abs(s.position); lp += 2) {
                    // Ledger lines sit on even positions from 6 outwards. Position 5 gets none, 6
                    // gets one through the head, and 7 gets the one at 6, half a spacing nearer
                    // the staff.
                    const double y = staffMiddle + (s.position < 0 ? -lp : lp) * d / 2;
                    p.fillRect(QRectF(cx - headW * 0.8, y - lineThickness / 2, headW * 1.6, lineThickness), Qt::black);
                }
                const double stemW = std::max(1.0, std::round(d * 0.12));
                // The stem lies inside the head's side edge, 3.5 spacings long, and starts a tenth
                // of the head's height past the centre, so that it joins the curved outline
                // without a gap.
                if (s.stem == 1)
                    p.fillRect(QRectF(cx + headW / 2 - stemW, headY - 3.5 * d, stemW, 3.5 * d + headH * 0.1), Qt::black);
                else if (s.stem == -1)
                    p.fillRect(QRectF(cx - headW / 2, headY - headH * 0.1, stemW, 3.5 * d), Qt::black);
            }
            // The transform steps act on a point in reverse order: the outline is first centred on
            // the origin, then scaled, then moved to (cx, y). Swapping them would scale the offset
            // as well.
            auto drawHead = [&](double y) {
                QTransform t;
                t.translate(cx, y);
                t.scale(scale, scale);
                t.translate(-glyph->box.center().x(), -glyph->box.center().y());
                p.fillPath(t.map(glyph->path), Qt::black);
            };
            drawHead(headY);
            if (!headOnly && s.neighbour) drawHead(headY + s.neighbour * d / 2 * 2);
        };
        QImage full(size, size, QImage::Format_Grayscale8);
        paint(full, false);
        QImage alone(size, size, QImage::Format_Grayscale8);
        paint(alone, true);
        Degrade clean;
        // A generator of its own for the clean pass, so measuring the head cannot disturb the
        // shared stream.
        Random quiet(1);
        const int rx = static_cast<int>(std::ceil(1.6 * d)), ry = static_cast<int>(std::ceil(1.1 * d));
        const int hx = static_cast<int>(cx), hy = static_cast<int>(headY);
        const Canvas head = binarise(alone, clean, quiet, hx - rx, hy - ry, hx + rx, hy + ry);
        const Canvas page = binarise(full, s.degrade, rnd, hx - rx, hy - ry, hx + rx, hy + ry);
        // Starting values for an empty range: if no pixel is black, right stays below left and the
        // scene is rejected further down.
        int left = size, right = -1;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (head.black(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        if (right < left) return false;
        left += s.leftJitter;
        // The 1 turns the last black column into an exclusive end. Columns 30 to 49 without jitter
        // become left 30 and right 50, a width of 20.
        right += 1 + s.rightJitter;
        // Positions go to the window code in 1/1024 pixel: a spacing of 20 becomes 20480.
        const std::int32_t spacingFx = static_cast<std::int32_t>(std::lround(d * 1024));
        // Drawing coordinates put the centre of pixel row r at r + 0.5. Taking off 0.5 gives a
        // position counted in pixel rows.
        const std::int32_t yFx = static_cast<std::int32_t>(std::lround((headY - 0.5 + s.yJitter) * 1024));
        cut(page, spacingFx, yFx, left, right, s.kind, s.position, out.vector.data());
        out.widthBins = 32.0 * (right - left) / d;
        out.list = listOf(s.kind);
        return true;
    }

    // A window of other ink: staff lines with a rest, accidental, clef, flag, letter, stem, beam or nothing.
    bool otherSample(int list, Random& rnd, const QRawFont& music, const QRawFont& text, Sample& out) {
        const double d = rnd.uniform(kMinSpacing, kMaxSpacing);
        // The canvas is centred on the middle staff line here, not on an object, since glyph and
        // window are placed independently of each other.
        const int size = static_cast<int>(std::ceil(d * 7));
        const double cx = size / 2.0, staffMiddle = size / 2.0;
        const double lineThickness = std::max(1.0, std::round(d * 0.11));
        QImage img(size, size, QImage::Format_Grayscale8);
        img.fill(255);
        {
            // The inner block ends the painter before binarise reads the image.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            for (int k = -2; k <= 2; ++k)
                p.fillRect(QRectF(0, staffMiddle + k * d - lineThickness / 2, size, lineThickness), Qt::black);
            // Of eight equal chances three go to music glyphs, one each to letter, stem, beam and
            // arc, and one leaves the staff empty.
            const int what = rnd.range(0, 7);
            const double stemW = std::max(1.0, std::round(d * 0.12));
            if (what <= 2) {  // a music glyph that is not a head
                // Collected once, on the first call. Zero entries are dropped because they name no
                // glyph. The order of the engine's tables decides which glyph a random number
                // picks, so changes there change the training data.
                static const std::vector<std::uint8_t> codes = [] {
                    std::vector<std::uint8_t> v;
                    for (auto c : codeRest) if (c) v.push_back(c);
                    for (auto c : codeAcci) if (c) v.push_back(c);
                    for (auto c : codeUpTail) if (c) v.push_back(c);
                    for (const auto& c : ClefTB) if (c.mainCode) v.push_back(c.mainCode);
                    return v;
                }();
                const std::uint8_t code = codes[static_cast<std::size_t>(rnd.range(0, static_cast<int>(codes.size()) - 1))];
                const char32_t ch = musicGlyphChar(code);
                const Glyph g = loadGlyph(music, ch);
                // If the font lacks the glyph, the window is still used and shows only the staff.
                // In contrast to alignedOtherSample, this function has no failing case.
                if (g.valid) {
                    const double scale = d / 50.0;  // the raw font is 200 px to the em: a staff space is 50
                    QTransform t;
                    t.translate(cx + rnd.uniform(-d, d), staffMiddle + rnd.range(-4, 4) * d / 2);
                    t.scale(scale, scale);
                    t.translate(-g.box.center().x(), -g.box.center().y());
                    p.fillPath(t.map(g.path), Qt::black);
                }
            } else if (what == 3) {  // a letter or digit
                // The string has 23 characters, so the range must stay 0 to 22. Change both
                // together, here and in alignedOtherSample.
                const char32_t ch = U"aegmoscdpf0123456789ABC"[rnd.range(0, 22)];
                const Glyph g = loadGlyph(text, ch);
                if (g.valid) {
                    const double scale = d * rnd.uniform(1.2, 2.2) / 200.0;
                    QTransform t;
                    t.translate(cx, staffMiddle + rnd.range(-6, 6) * d / 2);
                    t.scale(scale, scale);
                    t.translate(-g.box.center().x(), -g.box.center().y());
                    p.fillPath(t.map(g.path), Qt::black);
                }
            } else if (what == 4) {  // a stem or bar line
                p.fillRect(QRectF(cx + rnd.uniform(-d, d), staffMiddle - 2 * d, stemW * rnd.uniform(1, 2.5), 4 * d), Qt::black);
            } else if (what == 5) {  // a beam
                QPainterPath beam;
                const double y0 = staffMiddle + rnd.uniform(-2.5, 2.5) * d, slope = rnd.uniform(-0.3, 0.3);
                const double th = d * 0.5;
                beam.moveTo(0, y0);
                beam.lineTo(size, y0 + slope * size);
                beam.lineTo(size, y0 + slope * size + th);
                beam.lineTo(0, y0 + th);
                beam.closeSubpath();
                p.fillPath(beam, Qt::black);
                p.fillRect(QRectF(cx + rnd.uniform(-d, d), staffMiddle - 3 * d, stemW, 6 * d), Qt::black);
            } else if (what == 6) {  // a tie or slur arc
                QPainterPath arc;
                const double y0 = staffMiddle + rnd.uniform(-2, 2) * d;
                arc.moveTo(cx - 2 * d, y0);
                // The two curves meet in points at the ends and are thickest in the middle. A
                // cubic reaches three quarters of its control height, so the edges rise 0.6 and
                // 0.45 spacings, leaving 0.15 between them, or 3 pixels at spacing 20.
                arc.cubicTo(cx - d, y0 - d * 0.8, cx + d, y0 - d * 0.8, cx + 2 * d, y0);
                arc.cubicTo(cx + d, y0 - d * 0.6, cx - d, y0 - d * 0.6, cx - 2 * d, y0);
                p.fillPath(arc, Qt::black);
            }
            // what == 7: empty staff
        }
        Degrade deg;
        if (rnd.chance(0.4)) {
            deg.blur = true;
            deg.noise = rnd.uniform(5, 30);
        }
        // Wide enough for the cut: the window's centre lies at most 1.5 spacings off and half its
        // width is at most 1.25, together 2.75 of the 3 converted. The height exceeds the canvas
        // and is clipped.
        const int rx = static_cast<int>(std::ceil(3 * d)), ry = static_cast<int>(std::ceil(4 * d));
        const Canvas page = binarise(img, deg, rnd, static_cast<int>(cx) - rx, static_cast<int>(staffMiddle) - ry,
                                     static_cast<int>(cx) + rx, static_cast<int>(staffMiddle) + ry);
        const int kind = kListKind[list];
        const int position = rnd.range(-5, 5);
        // Least and greatest window width in spacings for each kind. alignedOtherSample holds the
        // same figures, so change them in both places or the two sets of other ink will cover
        // different widths.
        const double lo = list == 0 ? 0.9 : list == 1 ? 1.0 : list == 2 ? 1.3 : 0.6;
        const double hi = list == 0 ? 1.8 : list == 1 ? 2.2 : list == 2 ? 2.5 : 1.1;
        const int width = std::max(2, static_cast<int>(std::lround(rnd.uniform(lo, hi) * d)));
        // Placed without regard to the ink, so a window may hold a whole glyph, a piece of one or
        // bare staff lines.
        const int left = static_cast<int>(cx + rnd.uniform(-1.5 * d, 1.5 * d)) - width / 2;
        const std::int32_t spacingFx = static_cast<std::int32_t>(std::lround(d * 1024));
        const std::int32_t yFx = static_cast<std::int32_t>(std::lround((staffMiddle + position * d / 2 - 0.5) * 1024));
        cut(page, spacingFx, yFx, left, left + width, kind, position, out.vector.data());
        out.list = list;
        out.widthBins = 32.0 * width / d;
        return true;
    }

    // A window of other ink cut where the edge pairing could put one: its left and right edges are run ends
    // of the ink itself near a staff position, at a width the kind accepts. These are the windows that reach
    // the template comparison on real pages (rests, tremolo slashes, accidentals, flags, letters, beam ends);
    // the calibration report scores them. False when the drawing offers no such pair.
    bool alignedOtherSample(int list, Random& rnd, const QRawFont& text, Sample& out) {
        const double d = rnd.uniform(kMinSpacing, kMaxSpacing);
        const int size = static_cast<int>(std::ceil(d * 7));
        const double cx = size / 2.0, staffMiddle = size / 2.0;
        const double lineThickness = std::max(1.0, std::round(d * 0.11));
        const double stemW = std::max(1.0, std::round(d * 0.12));
        // Within half a staff step or so of one of the positions -5 to 5, since real ink does not
        // sit exactly on lines and spaces.
        const double objectY = staffMiddle + rnd.range(-5, 5) * d / 2 + rnd.uniform(-0.3, 0.3) * d;
        QPainterPath object;
        // Of ten equal chances five go to music glyphs, one to a letter, two to slashes, one to
        // beam ends and one to an arc.
        const int what = rnd.range(0, 9);
        if (what <= 4) {  // a music glyph that is not a head, from any of the fonts
            static const std::vector<std::uint8_t> codes = [] {
                std::vector<std::uint8_t> v;
                for (auto c : codeRest) if (c) v.push_back(c);
                for (auto c : codeAcci) if (c) v.push_back(c);
                for (auto c : codeUpTail) if (c) v.push_back(c);
                return v;
            }();
            // Codes shared by the Unicode music fonts. The first font is reached through
            // musicGlyphChar instead, which is why it must keep index 0 in fonts_.
            static const std::vector<char32_t> shared = {0x1D13B, 0x1D13C, 0x1D13D, 0x1D13E, 0x1D13F, 0x1D140, 0x1D141,
                                                         0x266D, 0x266E, 0x266F, 0x1D12A, 0x1D12B, 0x1D16E, 0x1D16F,
                                                         0x1D170, 0x1D171};
            const std::size_t f = static_cast<std::size_t>(rnd.range(0, static_cast<int>(fonts_.size()) - 1));
            const LoadedFont& font = fonts_[f];
            const char32_t ch = f == 0 ? musicGlyphChar(codes[static_cast<std::size_t>(rnd.range(0, static_cast<int>(codes.size()) - 1))])
                                       : shared[static_cast<std::size_t>(rnd.range(0, static_cast<int>(shared.size()) - 1))];
            const Glyph g = loadGlyph(font.raw, ch);
            // Not each font has each sign. The failed try has already used random numbers, but the
            // same ones in each run, so the result remains repeatable.
            if (!g.valid) return false;
            // The font's own filled head stands for one spacing, which makes up for fonts of
            // different size on the em. One glyph in five is shrunk to 0.7, the size of signs
            // beside small notes.
            const double scale = d / font.filled.box.height() * rnd.uniform(0.9, 1.1) * (rnd.chance(0.2) ? 0.7 : 1.0);
            QTransform t;
            t.translate(cx, objectY);
            t.scale(scale, scale);
            t.translate(-g.box.center().x(), -g.box.center().y());
            object = t.map(g.path);
        } else if (what == 5) {  // a letter or digit (lyrics, fingering, tuplet numbers)
            const char32_t ch = U"aegmoscdpf0123456789ABC"[rnd.range(0, 22)];
            const Glyph g = loadGlyph(text, ch);
            if (!g.valid) return false;
            const double scale = d * rnd.uniform(0.8, 2.2) / 200.0;
            QTransform t;
            t.translate(cx, objectY);
            t.scale(scale, scale);
            t.translate(-g.box.center().x(), -g.box.center().y());
            object = t.map(g.path);
        } else if (what <= 7) {  // tremolo slashes, with or without a stem
            const int count = rnd.range(1, 3);
            const double w = d * rnd.uniform(0.9, 3.2), th = d * rnd.uniform(0.3, 0.55), rise = w * rnd.uniform(0.25, 0.55);
            const double step = th + d * rnd.uniform(0.2, 0.4);
            for (int k = 0; k < count; ++k) {
                // Centres the stack on objectY: two slashes lie at -0.5 and +0.5 steps, three at
                // -1, 0 and +1.
                const double y0 = objectY + (k - (count - 1) / 2.0) * step;
                object.moveTo(cx - w / 2, y0 + rise / 2);
                object.lineTo(cx + w / 2, y0 - rise / 2);
                object.lineTo(cx + w / 2, y0 - rise / 2 + th);
                object.lineTo(cx - w / 2, y0 + rise / 2 + th);
                object.closeSubpath();
            }
            if (rnd.chance(0.5)) object.addRect(QRectF(cx - stemW / 2, objectY - 2.5 * d, stemW, 5 * d));
        } else if (what == 8) {  // beam ends and stems
            const double th = d * 0.5, slope = rnd.uniform(-0.3, 0.3), x0 = cx + rnd.uniform(-0.5, 0.5) * d;
            for (int k = 0; k < rnd.range(1, 3); ++k) {
                const double y0 = objectY + k * d * 0.75;
                object.moveTo(x0, y0);
                object.lineTo(x0 + 3 * d, y0 + slope * 3 * d);
                object.lineTo(x0 + 3 * d, y0 + slope * 3 * d + th);
                object.lineTo(x0, y0 + th);
                object.closeSubpath();
            }
            object.addRect(QRectF(x0, objectY - 0.2 * d, stemW, 3 * d));
        } else {  // a tie or slur arc
            const double len = d * rnd.uniform(1.5, 4);
            object.moveTo(cx - len, objectY);
            object.cubicTo(cx - len / 2, objectY - d * 0.8, cx + len / 2, objectY - d * 0.8, cx + len, objectY);
            object.cubicTo(cx + len / 2, objectY - d * 0.6, cx - len / 2, objectY - d * 0.6, cx - len, objectY);
        }
        // Slash and stem, or beam and stem, overlap in one path. The default odd-even rule would
        // leave a white hole where they cross; with the winding rule the overlap stays black.
        object.setFillRule(Qt::WindingFill);
        // Drawn with the staff for the features and without it for the edges: staff lines would
        // join the ink into runs as wide as the canvas.
        auto paint = [&](QImage& img, bool withStaff) {
            img.fill(255);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            if (withStaff)
                for (int k = -2; k <= 2; ++k)
                    p.fillRect(QRectF(0, staffMiddle + k * d - lineThickness / 2, size, lineThickness), Qt::black);
            p.fillPath(object, Qt::black);
        };
        QImage full(size, size, QImage::Format_Grayscale8), alone(size, size, QImage::Format_Grayscale8);
        paint(full, true);
        paint(alone, false);
        Degrade deg;
        if (rnd.chance(0.4)) {
            deg.blur = true;
            deg.noise = rnd.uniform(5, 30);
        }
        const int rx = static_cast<int>(std::ceil(3 * d)), ry = static_cast<int>(std::ceil(3.4 * d));
        const int x0 = static_cast<int>(cx) - rx, x1 = static_cast<int>(cx) + rx;
        Random quiet(2);
        // Run ends come from this clean copy, while the features come from the degraded page, so
        // noise cannot create false edges.
        const Canvas ink = binarise(alone, Degrade{}, quiet, x0, static_cast<int>(staffMiddle) - ry, x1, static_cast<int>(staffMiddle) + ry);
        const Canvas page = binarise(full, deg, rnd, x0, static_cast<int>(staffMiddle) - ry, x1, static_cast<int>(staffMiddle) + ry);
        // The band at the staff position nearest the object, give or take one.
        const int position = std::clamp(static_cast<int>(std::lround((objectY - staffMiddle) / (d / 2))) + rnd.range(-1, 1), -6, 6);
        const double bandY = staffMiddle + position * d / 2;
        // The search band is lower for small heads, in keeping with their smaller height.
        const double half = (list == 3 ? 0.3 : 0.45) * d;
        std::vector<int> starts, ends;
        for (int y = static_cast<int>(std::ceil(bandY - half)); y <= static_cast<int>(bandY + half); ++y)
            for (int x = x0; x < x1; ++x) {
                // A run starts at a black pixel with white on its left and ends one past a black
                // pixel with white on its right. An upright edge adds the same column once per
                // row, so stems and other steep edges are picked more often than slanting ones.
                if (ink.black(x, y) && !ink.black(x - 1, y)) starts.push_back(x);
                if (ink.black(x, y) && !ink.black(x + 1, y)) ends.push_back(x + 1);
            }
        if (starts.empty()) return false;
        const double lo = list == 0 ? 0.9 : list == 1 ? 1.0 : list == 2 ? 1.3 : 0.6;
        const double hi = list == 0 ? 1.8 : list == 1 ? 2.2 : list == 2 ? 2.5 : 1.1;
        // The left edge is picked first, then a right edge that suits it. The two may come from
        // different rows or different runs, so a window can span a gap in the ink.
        const int left = starts[static_cast<std::size_t>(rnd.range(0, static_cast<int>(starts.size()) - 1))];
        std::vector<int> fitting;
        for (int e : ends)
            if (e - left >= lo * d && e - left <= hi * d) fitting.push_back(e);
        // For filled heads at spacing 20, no run end lies 18 to 36 pixels right of the chosen
        // start. The caller simply tries a new drawing.
        if (fitting.empty()) return false;
        const int right = fitting[static_cast<std::size_t>(rnd.range(0, static_cast<int>(fitting.size()) - 1))];
        const std::int32_t spacingFx = static_cast<std::int32_t>(std::lround(d * 1024));
        const std::int32_t yFx = static_cast<std::int32_t>(std::lround((bandY - 0.5) * 1024));
        cut(page, spacingFx, yFx, left, right, kListKind[list], position, out.vector.data());
        out.list = list;
        out.widthBins = 32.0 * (right - left) / d;
        return true;
    }

    // Inverse of kListKind for the four kinds in use: kinds 0, 1 and 2 are their own list, and the
    // small head goes to list 3.
    static int listOf(int kind) { return kind == kHeadSmall ? 3 : kind; }

private:
    // The raw font is kept beside the three heads because alignedOtherSample loads further glyphs
    // from it on demand.
    struct LoadedFont {
        std::string name;
        Glyph filled, open, whole;
        QRawFont raw;
    };

    // Common last step of the three samplers: find the window, copy it, smooth it, compute its
    // features. Training and recognition must agree on this order, since templates made from
    // unsmoothed windows would not match smoothed candidates.
    void cut(const Canvas& page, std::int32_t spacingFx, std::int32_t yFx, int left, int right, int kind, int position,
             std::uint8_t* vector) {
        const HeadWindow w = HeadCandidateWindow(spacingFx, yFx, left, right, kind, position);
        const int rows = w.bottom - w.top, columns = w.right - w.left;
        // The zero limits keep a window of negative height or width from turning into a huge size
        // when converted to unsigned.
        std::vector<std::uint8_t> window(static_cast<std::size_t>(std::max(rows, 0)) * std::max(columns, 0));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) window[static_cast<std::size_t>(r) * columns + c] = page.black(w.left + c, w.top + r);
        if (rows > 0 && columns > 0) SmoothMajority3x3(window.data(), rows, columns);
        ComputeShapeFeatures(tables_, window.data(), columns, rows, 0, vector, nullptr, nullptr);
    }

    std::vector<LoadedFont> fonts_;
    bool missing_ = false;
    ShapeFeatureTables tables_;
};

// ---- clustering ----

std::vector<std::vector<const Sample*>> clusterSamples(const std::vector<const Sample*>& samples, int k) {
    return patterns::clusterByMedians(samples, k, false);
}

using patterns::classForSpread;
using patterns::classSpread;

// Fills one row of 256 costs per weight class, so scoring needs only a lookup. At scale 12 and
// spread 6 a difference of 30 costs 60, and from 128 upwards the cost stays at the byte limit of
// 255.
void buildCostTable(double scale, std::uint8_t* cost) {
    for (std::size_t k = 0; k < kCostClasses; ++k)
        for (int d = 0; d < 256; ++d)
            cost[k * 256 + static_cast<std::size_t>(d)] =
                static_cast<std::uint8_t>(std::min(255.0, std::round(scale * d / classSpread(static_cast<int>(k)))));
}

// Per feature: how far other ink lies from the heads, in units of the heads' own spread (0.5 .. 3).
std::array<double, kShapeFeatureBytes> featureGain(const std::vector<const Sample*>& heads, const std::vector<Sample>& others) {
    // Compares how far other ink lies from the heads' median with how far the heads themselves do.
    // A feature with a high ratio gets more weight in makeTemplate. With no samples on either side
    // all gains stay 1.
    std::array<double, kShapeFeatureBytes> gain;
    gain.fill(1.0);
    if (others.empty() || heads.empty()) return gain;
    for (std::size_t f = 0; f < kShapeFeatureBytes; ++f) {
        std::vector<int> values;
        for (const Sample* s : heads) values.push_back(s->vector[f]);
        std::sort(values.begin(), values.end());
        // The upper of the two middle values when the count is even, which keeps the median a
        // whole number that occurs in the data.
        const int median = values[values.size() / 2];
        double spread = 0, away = 0;
        for (int v : values) spread += std::abs(v - median);
        for (const Sample& o : others) away += std::abs(o.vector[f] - median);
        spread = spread / values.size() + kMinSpread;
        away /= others.size();
        // With away 27 and spread 3 the gain is 3 * 0.7 = 2.1; with equal distances it is 0.7. The
        // clamp keeps a single feature from ruling the distance or dropping out of it.
        gain[f] = std::clamp(std::sqrt(away / spread) * 0.7, 0.5, 3.0);
    }
    return gain;
}

HeadTemplate makeTemplate(const std::vector<const Sample*>& group, int kind, double sharpen,
                          const std::array<double, kShapeFeatureBytes>& gain) {
    // Condenses a group into medians and weight classes. The group must not be empty, since the
    // mean width and the medians divide by or index with its size.
    HeadTemplate t;
    t.kind = kind;
    t.flag = 0;
    t.samples = static_cast<std::int32_t>(group.size());
    double width = 0;
    for (const Sample* s : group) width += s->widthBins;
    t.widthBins = static_cast<std::int32_t>(std::lround(width / group.size()));
    for (std::size_t f = 0; f < kShapeFeatureBytes; ++f) {
        std::vector<int> values;
        for (const Sample* s : group) values.push_back(s->vector[f]);
        std::sort(values.begin(), values.end());
        const int median = values[values.size() / 2];
        double dev = 0;
        for (int v : values) dev += std::abs(v - median);
        dev = dev / values.size() + kMinSpread;
        // Feature bytes come in pairs, first the median and then the weight class. main relies on
        // this when it reads the median back as feature[2 * f].
        t.feature[2 * f] = static_cast<std::uint8_t>(median);
        // Sharpening and gain act by shrinking the spread. A deviation of 6 with sharpen 2 and
        // gain 1.5 asks for spread 2, so before rounding to a class a difference of 10 costs 60
        // instead of 20.
        t.feature[2 * f + 1] = static_cast<std::uint8_t>(classForSpread(dev / (sharpen * gain[f])));
    }
    return t;
}

// Scores a sample against templates of one kind only, as each kind has its own threshold. If the
// kind has no template the result is 1 << 30, which counts as not accepted.
int bestDistance(const std::uint8_t* cost, const std::vector<HeadTemplate>& templates, const Sample& s, int kind) {
    int best = 1 << 30;
    for (const HeadTemplate& t : templates)
        if (t.kind == kind) best = std::min(best, ShapeDistance(cost, static_cast<std::int32_t>(kShapeFeatureBytes), s.vector.data(), t.feature.data()));
    return best;
}

// Works on a copy, so the caller's order is kept. For 400 values and p 0.05 it takes index 20, the
// 21st smallest. The upper limit matters for p 1, and an empty list gives 0.
double percentile(std::vector<int> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

}  // namespace

// Runs in a fixed order because each stage feeds the next: samples, cost table, head templates,
// report, symbol and character tables, then assembly and manifest. Nothing is written until all
// training has succeeded. Returns 2 for a wrong argument count and 1 for a failed stage.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: partivona_patterns OUTPUT.bin MANIFEST.tsv SOURCE_DIR\n");
        return 2;
    }
    // Lets the program draw without a display. Qt reads it while the application object is built,
    // so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const std::string sourceDir = argv[3];
    // The order matters: the font with its own codes must come first for alignedOtherSample, and
    // the loop over fonts decides which random numbers each one gets.
    const std::vector<FontSpec> fonts = {
        {"TessarinC", sourceDir + "/resources/fonts/TessarinC.ttf", 0x1D9, 0x1D8, 0x1D7},
        {"FreeSerif", "/usr/share/fonts/truetype/freefont/FreeSerif.ttf", 0x1D158, 0x1D157, 0x1D15D},
        {"Euterpe", "/usr/share/fonts/truetype/euterpe/Euterpe.ttf", 0x1D158, 0x1D157, 0x1D15D},
        {"Denemo", "/usr/share/fonts/truetype/denemo/Denemo.ttf", 0x1D158, 0x1D157, 0x1D15D},
    };
    Generator gen(fonts);
    if (gen.fontMissing()) return 1;
    Random rnd(kSeed);

    // Training heads: every font, kind and spacing, with positions, stems, ledger lines, tilt and degradation.
    std::vector<Sample> heads;
    // Four fonts, four kinds, 40 spacings and six variants make up to 3840 heads, 960 of each
    // kind.
    for (std::size_t f = 0; f < gen.fontCount(); ++f) {
        for (int list = 0; list < 4; ++list) {
            const int kind = kListKind[list];
            for (int spacing = kMinSpacing; spacing <= kMaxSpacing; ++spacing) {
                for (int variant = 0; variant < 6; ++variant) {
                    HeadScene s;
                    s.kind = kind;
                    s.spacing = spacing + rnd.uniform(-0.4, 0.4);
                    // The remainder picks the place and variant / 3 the stem's direction, so the
                    // six variants cover each pairing of the two once.
                    const int where = variant % 3;  // line, space, outside the staff
                    // Lines are the even positions -4 to 4 and spaces the odd ones -3 to 3.
                    // Outside the staff it is 5 to 7 on either side, which includes heads with and
                    // without a ledger line.
                    s.position = where == 0 ? 2 * rnd.range(-2, 2) : where == 1 ? 2 * rnd.range(-2, 1) + 1
                                                                                 : (rnd.chance(0.5) ? -1 : 1) * rnd.range(5, 7);
                    s.stem = kind == kHeadWhole ? 0 : (variant / 3 == 0 ? 1 : -1);
                    if (kind != kHeadWhole && rnd.chance(0.15)) s.stem = 0;
                    s.angle = rnd.uniform(-2.0, 2.0);
                    s.heightRatio = kind == kHeadSmall ? rnd.uniform(0.62, 0.78) : rnd.uniform(0.95, 1.12);
                    s.leftJitter = rnd.range(-1, 1);
                    s.rightJitter = rnd.range(-1, 1);
                    s.yJitter = rnd.uniform(-0.6, 0.6);
                    s.neighbour = rnd.chance(0.1) ? (rnd.chance(0.5) ? -1 : 1) : 0;
                    // Half of the heads are blurred and noisy. The rest vary only in threshold, so
                    // that the templates also fit clean pages.
                    if (rnd.chance(0.5)) {
                        s.degrade.blur = true;
                        s.degrade.noise = rnd.uniform(5, 35);
                        s.degrade.threshold = rnd.uniform(100, 160);
                    } else {
                        s.degrade.threshold = rnd.uniform(110, 150);
                    }
                    Sample sample;
                    if (gen.headSample(s, f, rnd, sample)) heads.push_back(sample);
                }
            }
        }
    }

    // Templates by clustering; the weight classes of each kind are sharpened by a factor calibrated so that
    // the training heads' 97th-percentile distance sits at a fixed share of the kind's threshold.
    // Windows of other ink per kind: features that tell heads from them weigh more.
    QRawFont music(QString::fromStdString(sourceDir + "/resources/fonts/TessarinC.ttf"), 200, QFont::PreferNoHinting);
    QRawFont text(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), 200, QFont::PreferNoHinting);
    std::array<std::vector<Sample>, 4> others;
    for (int list = 0; list < 4; ++list)
        for (int i = 0; i < kWeightingWindows; ++i) {
            Sample s;
            if (gen.otherSample(list, rnd, music, text, s)) others[static_cast<std::size_t>(list)].push_back(s);
        }
    std::array<std::vector<Sample>, 4> hard;
    for (int list = 0; list < 4; ++list)
        for (int i = 0, tries = 0; i < kConfusableWindows && tries < 20 * kConfusableWindows; ++tries) {
            Sample s;
            if (gen.alignedOtherSample(list, rnd, text, s)) {
                hard[static_cast<std::size_t>(list)].push_back(s);
                ++i;
            }
        }
    std::array<std::uint8_t, kCostTableBytes> cost{};
    // Built once and left alone. Calibration changes the weight classes inside the templates
    // instead, so all four kinds can share this one table.
    buildCostTable(kCostScale, cost.data());
    std::vector<HeadTemplate> templates;
    std::array<double, 4> sharpen{};
    for (int list = 0; list < 4; ++list) {
        // Pointers into heads, which clusterSamples passes on in its groups. The heads vector must
        // not grow or be reordered while they are in use.
        std::vector<const Sample*> own;
        for (const Sample& s : heads)
            if (s.list == list) own.push_back(&s);
        if (own.empty()) continue;
        // Membership is settled here for good. The steps below change only the weights of these
        // groups.
        const auto groups = clusterSamples(own, kTemplatesPerKind[list]);
        std::array<double, kShapeFeatureBytes> gain = featureGain(own, others[static_cast<std::size_t>(list)]);
        // Searches for the sharpening that brings the 97th percentile to its target. A larger
        // factor means narrower spreads and larger distances, so the bounds can be closed in step
        // by step.
        const auto calibrate = [&](const std::array<double, kShapeFeatureBytes>& g) {
            double low = 0.05, high = 20;
            for (int step = 0; step < 24; ++step) {
                // The geometric middle suits a factor: the first trial is sqrt(0.05 * 20) = 1,
                // equally far in ratio from both bounds.
                const double factor = std::sqrt(low * high);
                std::vector<HeadTemplate> trial;
                for (const auto& group : groups) trial.push_back(makeTemplate(group, kListKind[list], factor, g));
                std::vector<int> d;
                for (const Sample* s : own) d.push_back(bestDistance(cost.data(), trial, *s, kListKind[list]));
                (percentile(d, kPositivePercentile) > kPositiveTarget[list] * kAcceptance[list] ? high : low) = factor;
            }
            // The lower bound is the last factor tried that did not overshoot the target, or 0.05
            // if all of them did.
            return low;
        };
        double factor = calibrate(gain);
        // Then the features that set the confusable ink (cut at its run ends, scoring near the threshold) apart
        // from the template it comes closest to weigh more, those it shares with heads less; recalibrated.
        for (int round = 0; round < kRefineRounds; ++round) {
            std::vector<HeadTemplate> current;
            for (const auto& group : groups) current.push_back(makeTemplate(group, kListKind[list], factor, gain));
            // Returns the index of the closest template and its distance through best. No test of
            // the kind is needed, as current holds templates of this kind only.
            const auto nearest = [&](const Sample& s, int& best) {
                std::size_t which = 0;
                best = 1 << 30;
                for (std::size_t t = 0; t < current.size(); ++t) {
                    const int dd = ShapeDistance(cost.data(), static_cast<std::int32_t>(kShapeFeatureBytes), s.vector.data(), current[t].feature.data());
                    if (dd < best) {
                        best = dd;
                        which = t;
                    }
                }
                return which;
            };
            std::array<double, kShapeFeatureBytes> away{}, spread{};
            int confusers = 0;
            for (const Sample& n : hard[static_cast<std::size_t>(list)]) {
                int dist = 0;
                const std::size_t t = nearest(n, dist);
                // Ink that is already far off is ignored, so the weights are spent on windows that
                // could really be taken for heads.
                if (dist > kConfusableShare * kAcceptance[list]) continue;
                ++confusers;
                for (std::size_t f = 0; f < kShapeFeatureBytes; ++f) away[f] += std::abs(n.vector[f] - current[t].feature[2 * f]);
            }
            // Too few windows to average over, and with none the division below would fail.
            // Leaving here keeps the factor and gain that belong together from the round before.
            if (confusers < 10) break;
            for (const Sample* p : own) {
                int dist = 0;
                const std::size_t t = nearest(*p, dist);
                for (std::size_t f = 0; f < kShapeFeatureBytes; ++f) spread[f] += std::abs(p->vector[f] - current[t].feature[2 * f]);
            }
            for (std::size_t f = 0; f < kShapeFeatureBytes; ++f) {
                // With a mean distance of 12 for ink and 1.5 for heads the ratio is 12 / (1.5 +
                // 1.5) = 4. Its root 2 is held to 1.8, so a gain of 1 becomes 1.8 in this round.
                const double ratio = (away[f] / confusers) / (spread[f] / own.size() + kMinSpread);
                gain[f] = std::clamp(gain[f] * std::clamp(std::sqrt(ratio), 0.6, 1.8), 0.3, 6.0);
            }
            // New gains shift all distances, so the old factor would miss the target percentile.
            // It has to be found again before the next round scores anything.
            factor = calibrate(gain);
        }
        sharpen[static_cast<std::size_t>(list)] = factor;
        for (const auto& group : groups) templates.push_back(makeTemplate(group, kListKind[list], factor, gain));
    }
    const double scale = kCostScale;

    // Report: positives and other ink (fresh windows, not those the weights were fitted on) against the
    // thresholds.
    std::string report;
    char line[384];
    for (int list = 0; list < 4; ++list) {
        // This hard holds distances for the report and hides the outer one, which holds the
        // windows used for training.
        std::vector<int> pos, neg, hard;
        for (const Sample& s : heads)
            if (s.list == list) pos.push_back(bestDistance(cost.data(), templates, s, kListKind[list]));
        for (int i = 0; i < 400; ++i) {
            Sample s;
            if (gen.otherSample(list, rnd, music, text, s)) neg.push_back(bestDistance(cost.data(), templates, s, kListKind[list]));
        }
        // Stops at 400 windows or 8000 drawings, whichever comes first. The report prints how many
        // were found.
        for (int tries = 0; hard.size() < 400 && tries < 8000; ++tries) {
            Sample s;
            if (gen.alignedOtherSample(list, rnd, text, s)) hard.push_back(bestDistance(cost.data(), templates, s, kListKind[list]));
        }
        const auto inside = [&](const std::vector<int>& v) {
            // The lower limit of 1 turns an empty list into a share of 0 instead of 0 / 0.
            return std::count_if(v.begin(), v.end(), [&](int x) { return x <= kAcceptance[list]; }) / double(std::max<std::size_t>(v.size(), 1));
        };
        std::snprintf(line, sizeof line,
                      "calibration\tkind %d (sharpened %.2f)\theads %zu: median %.0f, p97 %.0f, accepted %.3f\tother ink %zu: p5 %.0f, median %.0f, accepted %.3f\tat run ends %zu: p5 %.0f, accepted %.3f\tthreshold %d\n",
                      kListKind[list], sharpen[static_cast<std::size_t>(list)], pos.size(), percentile(pos, 0.5), percentile(pos, 0.97), inside(pos), neg.size(),
                      percentile(neg, 0.05), percentile(neg, 0.5), inside(neg), hard.size(), percentile(hard, 0.05), inside(hard),
                      kAcceptance[list]);
        report += line;
    }

    // The word recogniser's character tables (section 0 and the model block of section 3).
    ShapeFeatureTables characterShape;
    characterShape.compression = gen.tables().compression;
    // The tables are copied byte by byte into memory of their own, so characterShape does not
    // depend on the generator's storage.
    characterShape.direction.adopt(EngineTable<std::uint8_t>::allocateZeroed(kDirectionTableBytes), kDirectionTableBytes);
    std::copy(gen.tables().direction.begin(), gen.tables().direction.end(), characterShape.direction.begin());
    // With the cost table the set is complete. Symbol and character training must come after this
    // point, since they are handed the same costs the engine will read.
    characterShape.cost.adopt(EngineTable<std::uint8_t>::allocateZeroed(kCostTableBytes), kCostTableBytes);
    std::copy(cost.begin(), cost.end(), characterShape.cost.begin());
    // Table A: the symbol templates of the other-symbol stage, in the room section 2 leaves beside table B.
    const std::size_t roomA = (kTemplateSectionBytes - kTemplateHeaderBytes - templates.size() * kTemplateRecordBBytes) / kTemplateRecordABytes;
    // roomA is what the head templates leave free: with 72 of them (43136 - 16 - 14688) / 260
    // gives room for 109 symbol templates.
    const patterns::SymbolTraining symbols = patterns::TrainSymbolTemplates(sourceDir, characterShape, roomA);
    if (!symbols.error.empty()) {
        std::fprintf(stderr, "patterns: %s\n", symbols.error.c_str());
        return 1;
    }
    const patterns::CharacterTraining characters = patterns::TrainCharacterTables(sourceDir, characterShape);
    if (!characters.error.empty()) {
        std::fprintf(stderr, "patterns: %s\n", characters.error.c_str());
        return 1;
    }

    // Assemble the buffer: every section scrambled position-wise with the key; unused bytes are zero.
    std::vector<std::uint8_t> buffer(kPatternBufferBytes, 0);
    // The position counts from the start of the section, and the bytes must fit into what is left
    // of it. Data goes in unscrambled.
    auto place = [&](std::size_t section, std::size_t position, const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(kTemplateSectionStart[section] + position));
    };
    place(1, 0, std::vector<std::uint8_t>(gen.tables().direction.begin(), gen.tables().direction.end()));
    place(4, 0, std::vector<std::uint8_t>(cost.begin(), cost.end()));
    platform::ByteWriter section2;
    TemplateHeader header;
    header.version = kLayoutVersion;
    // The counts tell a reader where table B starts, as it follows table A directly. The records
    // below must be written in this order and in these numbers.
    header.countA = static_cast<std::uint32_t>(symbols.templates.size());
    header.countB = static_cast<std::uint32_t>(templates.size());
    WriteTemplateHeader(section2, header);
    for (const OtherSymbolTemplate& t : symbols.templates) WriteOtherSymbolTemplate(section2, t);
    for (const HeadTemplate& t : templates) WriteHeadTemplate(section2, t);
    if (section2.buffer().size() > kTemplateSectionBytes) {
        std::fprintf(stderr, "patterns: templates do not fit section 2\n");
        return 1;
    }
    place(2, 0, section2.buffer());
    place(0, 0, WriteCharacterSection(characters.tables));
    place(3, 0, WriteCharacterModelBlock(characters.tables.model));
    // Must follow the last place call, since bytes copied in later would stay unscrambled. Each
    // section is handled as a span of its own, and the unused zero bytes are scrambled along with
    // the rest.
    for (std::size_t s = 0; s < kTemplateSectionStart.size(); ++s) {
        const std::size_t start = kTemplateSectionStart[s];
        // The last section has no successor and runs to the end of the buffer.
        const std::size_t end = s + 1 < kTemplateSectionStart.size() ? kTemplateSectionStart[s + 1] : kPatternBufferBytes;
        ScrambleSectionBytes(std::span<std::uint8_t>(buffer.data() + start, end - start), 0);
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    if (!out) {
        std::fprintf(stderr, "patterns: cannot write %s\n", argv[1]);
        return 1;
    }

    std::ofstream manifest(argv[2]);
    manifest << "# generated pattern data: byte ranges (inclusive start, exclusive end) and their content\n";
    manifest << "start\tend\tcontent\n";
    const std::size_t characterEnd = CharacterSectionSize(characters.tables.header);
    // The offsets in these rows are written out as numbers and must be kept in step with
    // kTemplateSectionStart and the record sizes. "Zero" describes the content before scrambling,
    // not the bytes in the file.
    manifest << "0\t104\tsection 0: character table header (layout " << kCharacterLayoutVersion << ", "
             << characters.tables.stats.size() << " statistics, " << characters.tables.groups.size() << " groups, "
             << characters.tables.subGroups.size() << " sub-groups, " << characters.tables.templates.size() << " templates)\n";
    manifest << "104\t" << characterEnd << "\tsection 0: character statistics, groups, sub-groups and templates\n";
    manifest << characterEnd << "\t514688\tsection 0: unused (zero)\n";
    manifest << "514688\t645760\tsection 1: direction table, 256 x 256 entries (axis share, diagonal share)\n";
    manifest << "645760\t645888\tsection 1: unused (zero)\n";
    // Follows the order in which section 2 was written. With 10 symbol and 72 head templates table
    // A ends at 645904 + 2600 = 648504 and table B at 648504 + 14688 = 663192.
    const std::size_t endA = 645904 + symbols.templates.size() * kTemplateRecordABytes;
    const std::size_t endB = endA + templates.size() * kTemplateRecordBBytes;
    manifest << "645888\t645904\tsection 2: template header (version " << kLayoutVersion << ", table A "
             << symbols.templates.size() << ", 0, table B " << templates.size() << ")\n";
    manifest << "645904\t" << endA << "\tsection 2: table A, " << symbols.templates.size() << " symbol templates of 260 bytes\n";
    manifest << endA << "\t" << endB << "\tsection 2: table B, " << templates.size() << " note-head templates of 204 bytes\n";
    manifest << endB << "\t689024\tsection 2: unused (zero)\n";
    manifest << "689024\t689540\tsection 3: character model block (alphabet 27, class of every code)\n";
    // 27, 27 * 27 and 27 * 27 * 27 entries make 20439 bytes, which is the length of this range.
    // They keep the zeros the buffer started with.
    manifest << "689540\t709979\tsection 3: character model tables of 27, 729 and 19683 entries (zero)\n";
    manifest << "709979\t710144\tsection 3: unused (zero)\n";
    manifest << "710144\t720384\tsection 4: cost table, 40 weight classes of 256 differences (scale " << scale << ")\n";
    manifest << "720384\t720512\tsection 4: unused (zero)\n";
    // From here on the first column holds a row name instead of a start offset, so a reader of the
    // byte ranges must stop before this row.
    manifest << "fonts\t\t" << gen.fontNames() << "\n";
    manifest << "samples\t\t" << heads.size() << " training heads\n";
    // The index is the template's place in table B, where the kinds follow each other in list
    // order.
    for (std::size_t i = 0; i < templates.size(); ++i)
        manifest << "template\t" << i << "\tkind " << templates[i].kind << ", " << templates[i].samples << " samples, width "
                 << templates[i].widthBins << "/32 spacing\n";
    for (std::size_t i = 0; i < symbols.templates.size(); ++i) {
        const OtherSymbolTemplate& t = symbols.templates[i];
        manifest << "symbol template\t" << i << "\tcode " << t.code << ", " << t.samples << " samples, width " << t.widthMin << ".."
                 << t.widthMax << "%, height " << t.heightMin << ".." << t.heightMax << "% of the spacing\n";
    }
    manifest << report;
    manifest << symbols.report;
    manifest << characters.report;
    return 0;
}
