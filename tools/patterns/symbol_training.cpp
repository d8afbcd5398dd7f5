/*
 * Draws pages of music symbols in several fonts, sends them through the engine's staff detection
 * and line removal, and turns the cut-out shapes into templates for the symbol classifier.
 * SampleMaker produces the samples, each carrying the code it was drawn for; train groups them per
 * code and tunes how strictly a template judges; classify and scoreReport measure the outcome. A
 * single seeded generator runs through the whole drawing, so a change to the order of fonts,
 * spacings or symbols changes the samples that follow. Symbol codes are tuned before junk codes,
 * whose tuning compares against the finished symbol distances.
 */
#include "tools/patterns/symbol_training.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "recognition/frame/recognition_context.h"
#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/other_symbol_recognition.h"
#include "recognition/page/page_image.h"
#include "recognition/page/symbol_features.h"
#include "recognition/staff/staff_records.h"
#include "recognition/staff/staff_removal.h"
#include "recognition/tests/staff_pipeline.h"
#include "tools/patterns/pattern_random.h"
#include "tools/patterns/template_clustering.h"

namespace patterns {

namespace {

using namespace recognition;

// Seeds the one generator that serves all pages in turn; another value gives other samples and so
// other templates.
constexpr std::uint32_t kSeed = 20261213;
// Line spacings of the training pages and pages per font and spacing (half of every page's symbols degraded).
constexpr std::array<int, 9> kSpacings = {10, 12, 14, 17, 20, 24, 29, 35, 42};
// With nine spacings and the four fonts loaded below this makes 4 * 9 * 2 = 72 pages.
constexpr int kPagesPerSpacing = 2;
constexpr int kHeldOutFont = 1;  // FreeSerif: measured by a table trained without it
// Own samples' 95th-percentile distance is placed at this share of the code's acceptance threshold.
constexpr double kOwnTarget = 0.6;
constexpr double kJunkTarget = 0.4;  // junk templates stay narrow: they only keep their own shapes out
// Measured against the samples outside the junk code's own class: of 10000 such samples a junk
// code may take 50 before its templates are sharpened.
constexpr double kStealShare = 0.005;
constexpr double kOwnPercentile = 0.95;
// Added to the mean deviation of each byte, so a byte that is equal throughout a group still
// tolerates a small difference instead of having no spread at all.
constexpr double kMinSpread = 1.5;
constexpr double kSizeLow = 0.8, kSizeHigh = 1.25;  // size ranges widened beyond the samples'
// A staff covers 4 spacings, which leaves 10 between neighbours. The lowest position used, 13 half
// spaces, puts a symbol's centre 6.5 spacings below the middle, still on its own side of the
// halfway point at 7.
constexpr double kStaffPitch = 14;                   // staff middles apart, in spacings
constexpr double kSlotGap = 2.5;                     // white between two symbols, in spacings

using patterns::Random;

// Says which part of the symbol's box is set on the staff position: its middle, its upper edge or
// its lower edge.
enum class Anchor { Centre, Top, Bottom };
// Letters, Slur and BeamEnd are drawn for whichever font is in use. BreveRest, Dot and Tenuto step
// in when the font has no glyph, and None then leaves the symbol out of the page.
enum class Drawn { None, BreveRest, Dot, Tenuto, Letters, Slur, BeamEnd };

// One kind of symbol: its code, the text drawn in TessarinC and in the other music fonts, where its box
// stands (staff positions in half spaces, -4 top line .. 4 bottom line), a shape drawn when a font lacks it.
struct ItemSpec {
    std::int32_t code;
    std::u32string tessarin;
    std::u32string other;
    Anchor anchor;
    // One of these is picked at random for each drawing, so the list must not be empty. Even
    // numbers from -4 to 4 lie on staff lines, odd ones in spaces.
    std::vector<int> positions;
    Drawn fallback = Drawn::None;
    bool flip = false;          // the other fonts' glyph turned upside down (flags of hanging stems)
    double digitHeight = 0;     // other fonts: scaled to this many spacings high
};

// Built on the first call and constant afterwards. Placed keeps pointers to the elements, and the
// order of the list fixes both the layout of a page and the sequence of random draws.
const std::vector<ItemSpec>& itemSpecs() {
    static const std::vector<ItemSpec> specs = [] {
        std::vector<ItemSpec> v;
        const std::vector<int> above = {-9, -8, -7, -6, -5, -4, -3}, below = {3, 4, 5, 6, 7, 8, 9};
        const std::vector<int> all = {-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6};
        const std::vector<int> spaces = {-5, -3, -1, 1, 3, 5};
        // The four flag glyphs in code order. In the other fonts both directions use the same
        // character, and the flip turns it over for the second group; the first font has
        // characters of its own for both.
        const std::int32_t up[4] = {41, 42, 68, 69}, down[4] = {43, 44, 70, 71};
        for (int k = 0; k < 4; ++k) {
            v.push_back({up[k], {char32_t(0x1BF + k)}, {char32_t(0x1D16E + k)}, Anchor::Top, above});
            v.push_back({down[k], {char32_t(0x1C5 + k)}, {char32_t(0x1D16E + k)}, Anchor::Bottom, below, Drawn::None, true});
        }
        v.push_back({45, U"\u01AA", U"\u266D", Anchor::Centre, all});
        v.push_back({46, U"\u01A9", U"\u266F", Anchor::Centre, all});
        v.push_back({47, U"\u01AB", U"\u266E", Anchor::Centre, all});
        v.push_back({74, U"\u01AC", U"\U0001D12A", Anchor::Centre, all});
        v.push_back({73, U"\u01AD", U"\U0001D12B", Anchor::Centre, all});
        // Limited to odd positions, so that a dot is drawn in a space and not across a staff line.
        v.push_back({48, U"\u01A7", U"\U0001D16D", Anchor::Centre, spaces, Drawn::Dot});
        v.push_back({49, U"\u0155", U"\U0001D17F", Anchor::Centre, {-10, -9, 9, 10}});
        v.push_back({51, U"\u0163", U"\U0001D110", Anchor::Centre, {-11, -10}});
        v.push_back({51, U"\u0164", U"\U0001D111", Anchor::Centre, {10, 11}});
        // Codes 52 and 81 use the same glyph and differ just in standing above or below the middle
        // of the staff; reportClass therefore counts them as one.
        v.push_back({52, U"\u012C", U"\U0001D17D", Anchor::Centre, {-9, -7, -5}, Drawn::Tenuto});
        v.push_back({81, U"\u012C", U"\U0001D17D", Anchor::Centre, {5, 7, 9}, Drawn::Tenuto});
        v.push_back({109, U"\u01B3", U"", Anchor::Top, {-2, 0}, Drawn::BreveRest});
        v.push_back({57, U"\u01B4", U"\U0001D13B", Anchor::Top, {-2, 0}});
        // In the first font this is the same glyph as for code 57. There it hangs from a line by
        // its top, here it stands on one with its bottom, so the shape alone cannot tell the two
        // apart.
        v.push_back({56, U"\u01B4", U"\U0001D13C", Anchor::Bottom, {0, -2}});
        v.push_back({55, U"\u01B6", U"\U0001D13D", Anchor::Centre, {0, -2, 2}});
        v.push_back({54, U"\u01B7", U"\U0001D13E", Anchor::Centre, {0, -1, -2, 2}});
        v.push_back({53, U"\u01B8", U"\U0001D13F", Anchor::Centre, {1, 0, 2}});
        v.push_back({82, U"\u01B9", U"\U0001D140", Anchor::Centre, {1, 0, 2}});
        v.push_back({58, U"\u0126", U"\U0001D11E", Anchor::Centre, {0, 1}});
        v.push_back({59, U"\u0125", U"\U0001D121", Anchor::Centre, {0, -2}});
        v.push_back({60, U"\u0124", U"\U0001D122", Anchor::Top, {-4}});
        const std::vector<int> dynamics = {10, 11, 12};
        v.push_back({300, U"\u01F0", U"\U0001D18F\U0001D18F\U0001D18F", Anchor::Centre, dynamics});
        v.push_back({301, U"\u00F1", U"\U0001D18F\U0001D18F", Anchor::Centre, dynamics});
        v.push_back({302, U"\u00F2", U"\U0001D18F", Anchor::Centre, dynamics});
        v.push_back({303, U"\u00F3", U"\U0001D190\U0001D18F", Anchor::Centre, dynamics});
        v.push_back({304, U"\u00F4", U"\U0001D190\U0001D191", Anchor::Centre, dynamics});
        v.push_back({305, U"\u00F5", U"\U0001D191", Anchor::Centre, dynamics});
        v.push_back({306, U"\u00F6", U"\U0001D191\U0001D191", Anchor::Centre, dynamics});
        v.push_back({307, U"\u00F7", U"\U0001D191\U0001D191\U0001D191", Anchor::Centre, dynamics});
        for (int digit = 2; digit <= 9; ++digit) {
            const std::u32string s(1, char32_t(U'0' + digit));
            // Two spacings high with the top at -4 or 0, a digit fills the upper or the lower half
            // of the staff, as the two numbers of a time signature do.
            v.push_back({400 + digit, s, s, Anchor::Top, {-4, 0}, Drawn::None, false, 2.0});
        }
        v.push_back({412, U"12", U"12", Anchor::Top, {-4, 0}, Drawn::None, false, 2.0});
        v.push_back({416, U"16", U"16", Anchor::Top, {-4, 0}, Drawn::None, false, 2.0});
        v.push_back({490, U"\u013B", U"\U0001D134", Anchor::Centre, {0}});
        v.push_back({491, U"\u013A", U"\U0001D135", Anchor::Centre, {0}});
        // The three codes from here on have empty texts; symbolOutline makes up their shapes from
        // random letters, curves and bars, which stand for ink that is not a symbol.
        v.push_back({2001, U"", U"", Anchor::Centre, {-10, -1, 0, 1, 10, 12, 13}, Drawn::Letters});
        v.push_back({2002, U"", U"", Anchor::Centre, {-8, -6, -3, 0, 3, 6, 8}, Drawn::Slur});
        v.push_back({2003, U"", U"", Anchor::Centre, {-9, -6, -3, 0, 3, 6, 9}, Drawn::BeamEnd});
        return v;
    }();
    return specs;
}

// Templates per trained code (the flag families are trained as 41 and 43: the flag count decides the code;
// 50 and 118 take the dot's templates). At most 109 records with the 72 head templates of section 2.
const std::map<std::int32_t, int>& templatesPerCode() {
    // The keys are training codes, and train walks through this map, so a code that is absent here
    // gets no templates of its own. The numbers add up to 103; the records train appends for the
    // codes in sharedShapes come on top and count towards the limit too.
    static const std::map<std::int32_t, int> k = {
        {41, 4},  {43, 4},  {45, 3},  {46, 3},  {47, 3},  {73, 3},  {74, 3},  {48, 2},  {49, 2},  {51, 2},
        {52, 1},  {81, 1},  {109, 1}, {57, 2},  {56, 2},  {55, 3},  {54, 3},  {53, 3},  {82, 2},  {58, 4},
        {59, 3},  {60, 3},  {300, 2}, {301, 2}, {302, 2}, {303, 2}, {304, 2}, {305, 2}, {306, 2}, {307, 2},
        {402, 2}, {403, 2}, {404, 2}, {405, 2}, {406, 2}, {407, 2}, {408, 2}, {409, 2}, {412, 2}, {416, 2},
        {490, 2}, {491, 2}, {2001, 2}, {2002, 2}, {2003, 2}};
    return k;
}
// Codes whose templates are copies of another code's (same shape; the relations or the line checks decide).
const std::vector<std::pair<std::int32_t, std::int32_t>>& sharedShapes() {
    // Pairs of copy and source: the first code receives the templates trained for the second.
    static const std::vector<std::pair<std::int32_t, std::int32_t>> s = {{50, 48}, {118, 48}};
    return s;
}

// Folds the flag codes into one code per direction, for example 68 into 41 and 70 into 43, so that
// their samples are pooled for training. Other codes pass through unchanged.
std::int32_t trainingCode(std::int32_t code) {
    if (code == 42 || code == 68 || code == 69) return 41;
    if (code == 44 || code == 70 || code == 71) return 43;
    return code;
}

// The class a classification is judged by in the report: shapes that only the relations or the staff-line
// checks tell apart count as one.
std::int32_t reportClass(std::int32_t code) {
    // Flags are folded first, so the comparisons below see training codes; 42 ends as 41, 118 as
    // 48 and 56 as 57.
    code = trainingCode(code);
    if (code == 50 || code == 118) return 48;
    if (code == 81) return 52;
    if (code == 56) return 57;
    return code;
}

// One cut-out symbol as the classifier would see it. The code selects the samples a template is
// built from, whereas truth keeps the drawn code for judging a result.
struct Sample {
    std::int32_t code = 0;  // training code
    std::int32_t truth = 0; // drawn code
    int font = 0;
    std::array<std::uint8_t, kShapeFeatureBytes> vector{};
    std::array<std::uint8_t, 4> proportion{};
    // Ink size in percent of the staff spacing found on the page, so samples from small and large
    // pages can share one size range.
    double widthPct = 0, heightPct = 0;
};

struct LoadedFont {
    std::string name;
    QRawFont raw;
    QRawFont digits;  // time-signature digits (FreeSerif: its bold face)
    // Dividing a page's spacing by this gives the scale for the font's glyphs: spacing 20 and a
    // head 50 pixels high give 0.4.
    double unit = 1;  // a note head's height in font pixels: one staff spacing
};

// Sets the characters side by side by their advances and joins them into one outline. A single
// missing or blank character rejects the whole text, so a sign made of several letters is not
// drawn in part; out may hold the earlier characters then and must not be used.
bool glyphPath(const QRawFont& font, const std::u32string& text, QPainterPath& out) {
    if (text.empty()) return false;
    double x = 0;
    for (char32_t ch : text) {
        const QList<quint32> indexes = font.glyphIndexesForString(QString::fromUcs4(&ch, 1));
        // Glyph index 0 is the font's placeholder for a character it does not have.
        if (indexes.size() != 1 || indexes[0] == 0) return false;
        QPainterPath p = font.pathForGlyph(indexes[0]);
        if (p.boundingRect().isEmpty()) return false;
        const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
        out.addPath(p.translated(x, 0));
        x += advances.isEmpty() ? p.boundingRect().width() : advances[0].x();
    }
    // Under Qt's default odd-even rule, areas where neighbouring glyphs overlap would turn white;
    // the winding rule keeps them filled.
    out.setFillRule(Qt::WindingFill);
    return true;
}

// The symbol's outline in page pixels with its box's top-left corner at (0, 0); false when the font lacks it.
bool symbolOutline(const LoadedFont& font, int fontIndex, const ItemSpec& spec, double d, Random& rnd,
                   const QRawFont& letters, QPainterPath& out) {
    QPainterPath p;
    const std::u32string& text = fontIndex == 0 ? spec.tessarin : spec.other;
    // Suits glyphs of a font whose note head is one spacing high. Letters and digits with a set
    // height replace it, and shapes drawn directly in page pixels reset it to 1 further down.
    double scale = d / font.unit;
    bool drawn = false;
    if (spec.fallback == Drawn::Letters) {
        const char32_t ch = U"aeinoutvwxyhklbdgc"[rnd.range(0, 17)];
        if (!glyphPath(letters, std::u32string(1, ch), p)) return false;
        // The letter font is loaded at 200 pixels, so dividing by 200 gives a letter size of 1.4
        // to 2.4 spacings. The two numbers have to change together.
        scale = d * rnd.uniform(1.4, 2.4) / 200.0;
    } else if (spec.fallback == Drawn::Slur) {
        const double len = d * rnd.uniform(1.0, 3.5), h = d * rnd.uniform(0.3, 0.9), th = d * rnd.uniform(0.15, 0.3);
        p.moveTo(0, h);
        // The first curve runs along the upper edge to the far end and the second returns along
        // the lower edge to the start, which closes a thin arc with pointed ends.
        p.cubicTo(len / 3, 0, 2 * len / 3, 0, len, h * rnd.uniform(0.2, 1.0));
        p.cubicTo(2 * len / 3, th, len / 3, th, 0, h);
        drawn = true;
    } else if (spec.fallback == Drawn::BeamEnd) {
        const double len = d * rnd.uniform(0.6, 2.0), th = d * rnd.uniform(0.4, 0.55), slope = rnd.uniform(-0.35, 0.35);
        const int beams = rnd.range(1, 2);
        for (int b = 0; b < beams; ++b) {
            // Several bars lie 0.8 spacing apart. A rising bar starts lower by its full climb, so
            // its far end does not go above the top of the shape.
            const double y = b * 0.8 * d + (slope < 0 ? -slope * len : 0);
            p.moveTo(0, y);
            p.lineTo(len, y + slope * len);
            p.lineTo(len, y + slope * len + th);
            p.lineTo(0, y + th);
            p.closeSubpath();
        }
        drawn = true;
    } else if (glyphPath(fontIndex == 0 || spec.digitHeight == 0 ? font.raw : font.digits, text, p)) {
        // Digits of the other fonts are fitted by the height of their own outline, not by the note
        // head: at spacing 20 an outline 130 pixels high is scaled by 40 / 130, about 0.31.
        if (fontIndex != 0 && spec.digitHeight > 0) scale = spec.digitHeight * d / p.boundingRect().height();
    } else {
        // Reached when the font lacks the text. A symbol without a substitute shape returns false
        // here, and the page is laid out without it.
        switch (spec.fallback) {
        case Drawn::BreveRest: p.addRect(0, 0, 0.45 * d, d); break;
        case Drawn::Dot: p.addEllipse(0, 0, 0.42 * d, 0.42 * d); break;
        case Drawn::Tenuto: p.addRect(0, 0, 1.1 * d, 0.14 * d); break;
        default: return false;
        }
        drawn = true;
    }
    if (drawn) scale = 1;
    scale *= rnd.uniform(0.93, 1.07);
    // Qt applies the call made last to the points first, so the outline is scaled, and mirrored
    // top to bottom where flip asks for it, before it is tilted by up to 1.2 degrees.
    QTransform t;
    t.rotate(rnd.uniform(-1.2, 1.2));
    t.scale(scale, spec.flip && fontIndex != 0 ? -scale : scale);
    QPainterPath q = t.map(p);
    // Measured after the tilt, so that the box's corner lies at (0, 0) as the placing code in page
    // expects.
    const QRectF box = q.boundingRect();
    out = q.translated(-box.left(), -box.top());
    out.setFillRule(Qt::WindingFill);
    return !out.boundingRect().isEmpty();
}

struct Placed {
    const ItemSpec* spec;
    QPainterPath outline;  // in page pixels
    int staff;
    bool degraded;
};

// 8-connected components of the line-free page inside the box that touch the symbol's own ink; their union
// minus the components step 89 drops as noise, cut to its ink. Empty when nothing is left.
std::vector<std::uint8_t> cutSymbol(const PageImage& page, const std::vector<std::uint8_t>& own, int width, QRect box,
                                    double d, int& outW, int& outH) {
    // The box reaches beyond the symbol and may cross the page edge; from here on x and y count
    // from the corner of the clipped box.
    box = box.intersected(QRect(0, 0, page.width, page.height));
    const int bw = box.width(), bh = box.height();
    outW = outH = 0;
    if (bw <= 0 || bh <= 0) return {};
    std::vector<int> label(static_cast<std::size_t>(bw) * bh, -1);
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(bw) * bh, 0);
    const auto pageBlack = [&](int x, int y) { return page.blackAt(box.left() + x, box.top() + y); };
    const auto ownBlack = [&](int x, int y) { return own[static_cast<std::size_t>(box.top() + y) * width + box.left() + x] != 0; };
    const int thin = static_cast<int>(std::lround(0.08 * d));
    // The least pixel count is a hundredth of a square of 1.73 spacings: at spacing 20 the side is
    // 34.6, its square about 1197, and the limit 12 pixels. The thickness limit above is 2 pixels
    // at that spacing.
    const double side = 1.73 * d;
    const auto minPixels = static_cast<long>(std::lround(side * side / 100.0));
    int next = 0;
    std::vector<std::pair<int, int>> stack, members;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            // A component starts from a pixel that is black on the page and belongs to the drawn
            // symbol, but then spreads over black page pixels alone. Line remnants joined to the
            // symbol therefore stay in the sample, as they would on a real page, while separate
            // ones are left out.
            if (label[static_cast<std::size_t>(y) * bw + x] >= 0 || !pageBlack(x, y) || !ownBlack(x, y)) continue;
            members.clear();
            stack.assign(1, {x, y});
            label[static_cast<std::size_t>(y) * bw + x] = next;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                members.push_back({cx, cy});
                x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= bw || ny >= bh) continue;
                        int& l = label[static_cast<std::size_t>(ny) * bw + nx];
                        // Pixels are labelled when they are pushed, not when they are popped, so
                        // none lands on the stack twice.
                        if (l >= 0 || !pageBlack(nx, ny)) continue;
                        l = next;
                        stack.push_back({nx, ny});
                    }
            }
            ++next;
            const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
            bool noise = cw < thin || ch < thin;
            // The pixel count matters just for components that fit within one spacing both ways; a
            // larger one passes once it is thick enough. Box area and ink must both reach the
            // limit.
            if (!noise && cw <= d && ch <= d)
                noise = static_cast<long>(cw) * ch < minPixels || static_cast<long>(members.size()) < minPixels;
            if (noise) continue;
            // Components that pass are gathered in one mask, so a symbol broken up by line removal
            // or noise remains a single sample.
            for (const auto& [mx, my] : members) keep[static_cast<std::size_t>(my) * bw + mx] = 1;
        }
    int top = bh, bottom = -1, left = bw, right = -1;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            if (keep[static_cast<std::size_t>(y) * bw + x]) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
    if (bottom < 0) return {};
    outW = right - left + 1;
    outH = bottom - top + 1;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(outW) * outH);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) image[static_cast<std::size_t>(y) * outW + x] = keep[static_cast<std::size_t>(top + y) * bw + left + x];
    return image;
}

// Keeps a reference to the feature tables, which must outlive it. The loss counters run on over
// all pages drawn with the same object.
class SampleMaker {
public:
    SampleMaker(std::vector<LoadedFont> fonts, QRawFont letters, const ShapeFeatureTables& shape)
        : fonts_(std::move(fonts)), letters_(std::move(letters)), shape_(shape) {}

    // One page: every symbol the font has, on staves of spacing d, clean or degraded. Returns the samples
    // and counts the pages whose staves the engine did not find as drawn.
    void page(int fontIndex, int d, Random& rnd, std::vector<Sample>& out) {
        const LoadedFont& font = fonts_[static_cast<std::size_t>(fontIndex)];
        std::vector<Placed> placed;
        // The staff starts 4 spacings from the page edge and is 100 long; the first symbol stands
        // 5 spacings into it, which leaves a stretch of bare lines at the start.
        const double staffLength = 100.0 * d;
        const double left = 4.0 * d, firstX = 9.0 * d;
        double x = firstX;
        int staff = 0;
        for (const ItemSpec& spec : itemSpecs()) {
            Placed p{&spec, {}, 0, rnd.chance(0.5)};
            if (!symbolOutline(font, fontIndex, spec, d, rnd, letters_, p.outline)) continue;
            const QRectF box = p.outline.boundingRect();
            // A symbol that would end less than 2 spacings before the staff's end moves to a new
            // staff. At spacing 10 the staff runs from 40 to 1040, so the limit is 1020.
            if (x + box.width() > left + staffLength - 2.0 * d) {
                ++staff;
                x = firstX;
            }
            const double middle = (staff + 1) * kStaffPitch * d;
            const int position = spec.positions[static_cast<std::size_t>(rnd.range(0, static_cast<int>(spec.positions.size()) - 1))];
            // Positions count half spaces: at spacing 20 the first staff's middle is at 280, and
            // position -4 gives 240, its top line. A small random offset imitates uneven placing.
            const double y = middle + position * d / 2 + rnd.uniform(-0.06, 0.06) * d;
            const double top = spec.anchor == Anchor::Top ? y : spec.anchor == Anchor::Bottom ? y - box.height() : y - box.height() / 2;
            // The random shift to the right is not added to x, so it eats into the gap after the
            // symbol, which still keeps at least 2 of its 2.5 spacings.
            p.outline.translate(x + rnd.uniform(0, 0.5 * d), top);
            p.staff = staff;
            x += box.width() + kSlotGap * d;
            placed.push_back(std::move(p));
        }
        const int staves = staff + 1;
        const int width = static_cast<int>(std::ceil(left * 2 + staffLength));
        const int height = static_cast<int>(std::ceil((staves + 1) * kStaffPitch * d));
        // The same symbols are drawn twice, with and without staff lines. The second picture shows
        // which ink belongs to a symbol and is what cutSymbol starts its components from.
        QImage full(width, height, QImage::Format_Grayscale8), alone(width, height, QImage::Format_Grayscale8);
        const double thickness = std::max(1.0, std::round(d * rnd.uniform(0.08, 0.14)));
        for (QImage* img : {&full, &alone}) {
            img->fill(255);
            QPainter painter(img);
            painter.setRenderHint(QPainter::Antialiasing, true);
            if (img == &full)
                for (int s = 0; s < staves; ++s)
                    for (int k = -2; k <= 2; ++k) {
                        const double ly = (s + 1) * kStaffPitch * d + k * d;
                        painter.fillRect(QRectF(left, ly - thickness / 2, staffLength, thickness), Qt::black);
                    }
            for (const Placed& p : placed) painter.fillPath(p.outline, Qt::black);
        }
        // Degradation: the page at a varied threshold; half the symbols, with the lines beside them, blurred
        // with noise at a threshold of their own.
        const double threshold = rnd.uniform(110, 150);
        std::vector<std::uint16_t> blurred(static_cast<std::size_t>(width) * height, 0);
        std::vector<double> localThreshold, localNoise;
        for (const Placed& p : placed) {
            // Values are stored for clean symbols too, so that an index in these lists equals the
            // index in placed.
            localThreshold.push_back(rnd.uniform(100, 160));
            localNoise.push_back(rnd.uniform(5, 30));
            if (!p.degraded) continue;
            const QRect r = p.outline.boundingRect().toAlignedRect().adjusted(-d, -d, d, d).intersected(QRect(0, 0, width, height));
            // Marks the pixels with the symbol's index plus one, which is the size of the list
            // just after its value was added; 0 stays free for untouched pixels. Where two areas
            // meet, the later symbol's number replaces the earlier one.
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int px = r.left(); px <= r.right(); ++px) blurred[static_cast<std::size_t>(y) * width + px] = static_cast<std::uint16_t>(localThreshold.size());
        }
        RecognitionContext ctx;
        ctx.AllocFailureHandler = EngineFailureHandler;
        ctx.GrowFailureHandler = EngineFailureHandler;
        if (!AllocBitImage(ctx, ctx.page, width, height)) return;
        std::vector<std::uint8_t> own(static_cast<std::size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            const uchar* row = full.constScanLine(y);
            const uchar* up = full.constScanLine(std::max(y - 1, 0));
            const uchar* down = full.constScanLine(std::min(y + 1, height - 1));
            const uchar* mask = alone.constScanLine(y);
            for (int px = 0; px < width; ++px) {
                // Taken from the clean drawing before blur and noise, so ink that degradation adds
                // is not counted as the symbol's own.
                own[static_cast<std::size_t>(y) * width + px] = mask[px] < 128 ? 1 : 0;
                double v = row[px], limit = threshold;
                if (const int item = blurred[static_cast<std::size_t>(y) * width + px]) {
                    const int l = std::max(px - 1, 0), r = std::min(px + 1, width - 1);
                    // Weights of 4 for the pixel, 2 for its four direct neighbours and 1 for the
                    // corners add up to 16, so an even area keeps its grey value. Neighbours
                    // beyond the page edge are replaced by the edge pixel.
                    v = (4.0 * v + 2.0 * (row[l] + row[r] + up[px] + down[px]) + up[l] + up[r] + down[l] + down[r]) / 16;
                    v += localNoise[static_cast<std::size_t>(item - 1)] * rnd.gauss();
                    limit = localThreshold[static_cast<std::size_t>(item - 1)];
                }
                if (v < limit) ctx.page.setBlack(px, y);
            }
        }
        ClearPageBorder(ctx.page);
        try {
            // A sample finds its staff below by the number it was drawn on. With a different staff
            // count that number could name another staff and spoil the size measures, so the page
            // is dropped and counted as lost.
            if (testing::RunStaffDetection(ctx) != nullptr || StaffCount(ctx) != staves) {
                ++lostPages_;
                return;
            }
            // Samples are cut after line removal, so the damage it does to symbols becomes part of
            // what the templates learn.
            RemoveStaffLines(ctx, 0);
        } catch (const RecognitionFailure&) {
            ++lostPages_;
            return;
        }
        for (const Placed& p : placed) {
            // The margin of 0.3 spacing, 6 pixels at spacing 20, leaves room for ink that blur and
            // the threshold push beyond the drawn outline.
            const QRect box = p.outline.boundingRect().toAlignedRect().adjusted(-static_cast<int>(std::ceil(0.3 * d)), -static_cast<int>(std::ceil(0.3 * d)),
                                                                               static_cast<int>(std::ceil(0.3 * d)), static_cast<int>(std::ceil(0.3 * d)));
            int w = 0, h = 0;
            const std::vector<std::uint8_t> image = cutSymbol(ctx.page, own, width, box, d, w, h);
            // A symbol can vanish altogether or come out larger than the bitmap limit; both cases
            // are counted and yield no sample.
            if (image.empty() || w > kHeadBitmapLimit || h > kHeadBitmapLimit) {
                ++lostSymbols_;
                continue;
            }
            const std::int32_t spacingFx = StaffAt(ctx, p.staff).Spacing;
            Sample s;
            s.truth = p.spec->code;
            s.code = trainingCode(p.spec->code);
            s.font = fontIndex;
            ComputeShapeFeatures(shape_, image.data(), w, h, 0, s.vector.data(), nullptr, nullptr);
            ProportionFeature(w, s.proportion.data(), h, spacingFx);
            // The staff's spacing is held in 1/1024 pixels, hence the factor: 30 pixels at a
            // spacing of 20480, which is 20 pixels, give 150 percent. The measured spacing is used
            // instead of the drawn one.
            s.widthPct = 100.0 * w * 1024 / spacingFx;
            s.heightPct = 100.0 * h * 1024 / spacingFx;
            out.push_back(s);
        }
    }

    int lostPages() const { return lostPages_; }
    int lostSymbols() const { return lostSymbols_; }

private:
    std::vector<LoadedFont> fonts_;
    QRawFont letters_;
    const ShapeFeatureTables& shape_;
    int lostPages_ = 0, lostSymbols_ = 0;
};

// ---- templates ----

std::vector<std::vector<const Sample*>> cluster(const std::vector<const Sample*>& samples, int k) {
    return clusterByMedians(samples, k, true);
}

std::uint8_t weightClass(double spread) { return static_cast<std::uint8_t>(classForSpread(spread)); }

// Median and mean deviation of one byte over a group.
std::pair<int, double> medianSpread(const std::vector<const Sample*>& group, const std::function<int(const Sample&)>& value) {
    // The group must not be empty. With an even count the upper of the two middle values is the
    // median: 10, 12, 20, 22 gives 20, a mean deviation of 5 and, with the minimum added, a spread
    // of 6.5.
    std::vector<int> v;
    for (const Sample* s : group) v.push_back(value(*s));
    std::sort(v.begin(), v.end());
    const int median = v[v.size() / 2];
    double dev = 0;
    for (int x : v) dev += std::abs(x - median);
    return {median, dev / static_cast<double>(v.size()) + kMinSpread};
}

// Builds one template from one group. Medians and weight classes alternate in the arrays, with the
// class right after its median. The factor divides the spreads, so a larger one makes the template
// stricter, while the size range does not depend on it.
OtherSymbolTemplate makeTemplate(std::int32_t code, const std::vector<const Sample*>& group, double factor) {
    OtherSymbolTemplate t;
    t.code = code;
    t.samples = static_cast<std::int32_t>(group.size());
    for (std::size_t f = 0; f < kShapeFeatureBytes; ++f) {
        const auto [median, dev] = medianSpread(group, [f](const Sample& s) { return s.vector[f]; });
        t.feature[2 * f] = static_cast<std::uint8_t>(median);
        t.feature[2 * f + 1] = weightClass(dev / factor);
    }
    for (std::size_t f = 0; f < 4; ++f) {
        const auto [median, dev] = medianSpread(group, [f](const Sample& s) { return s.proportion[f]; });
        t.proportion[2 * f] = static_cast<std::uint8_t>(median);
        t.proportion[2 * f + 1] = weightClass(dev / factor);
    }
    double wMin = 1e9, wMax = 0, hMin = 1e9, hMax = 0;
    for (const Sample* s : group) {
        wMin = std::min(wMin, s->widthPct), wMax = std::max(wMax, s->widthPct);
        hMin = std::min(hMin, s->heightPct), hMax = std::max(hMax, s->heightPct);
    }
    // Lower bounds are widened and rounded down, upper ones widened and rounded up, so the group's
    // own samples remain inside: widths from 90 to 120 percent give a range of 72 to 150.
    t.widthMin = static_cast<std::int32_t>(std::floor(wMin * kSizeLow));
    t.widthMax = static_cast<std::int32_t>(std::ceil(wMax * kSizeHigh));
    t.heightMin = static_cast<std::int32_t>(std::floor(hMin * kSizeLow));
    t.heightMax = static_cast<std::int32_t>(std::ceil(hMax * kSizeHigh));
    return t;
}

// Both ends of the ranges count as fitting. The callers test this before the distance, which
// spares the longer comparison for shapes of the wrong size.
bool sizeFits(const OtherSymbolTemplate& t, const Sample& s) {
    return s.widthPct >= t.widthMin && s.widthPct <= t.widthMax && s.heightPct >= t.heightMin && s.heightPct <= t.heightMax;
}

// Adds the weighted distance of the four proportion bytes to that of the shape. Training, the junk
// check and the report share this sum, so the factors are tuned on the same scale on which
// classify decides.
std::int32_t distance(const std::uint8_t* cost, const OtherSymbolTemplate& t, const Sample& s) {
    return ShapeDistance(cost, static_cast<std::int32_t>(kShapeFeatureBytes), s.vector.data(), t.feature.data()) +
           kSymbolProportionWeight * ShapeDistance(cost, 4, s.proportion.data(), t.proportion.data());
}

double percentile(std::vector<int> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // The index is the share times the count, cut to a whole number and held within the list: 100
    // values at 0.95 take index 95, and 10 values take the last one. The list is passed by value
    // because it is sorted here.
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Templates of every code from the samples (fonts in `use`). Each code's weights are sharpened so that its own
// samples' 95th-percentile distance sits at kOwnTarget of its threshold (kJunkTarget for junk); junk templates
// are sharpened further while they would take more than kStealShare of the symbols' samples (those that come
// nearer to them than to their own code's templates, inside the threshold).
std::vector<OtherSymbolTemplate> train(const std::vector<Sample>& samples, const std::set<int>& use, const std::uint8_t* cost) {
    struct Code {
        std::int32_t code;
        // Pointers into the caller's samples, so that vector must not change while training runs.
        std::vector<std::vector<const Sample*>> groups;
        double factor;
    };
    std::vector<const Sample*> used;
    for (const Sample& s : samples)
        if (use.count(s.font)) used.push_back(&s);
    // The grouping stays fixed during the search; a trial factor changes the weight classes alone,
    // so it is enough to rebuild the templates from the same groups.
    const auto templatesOf = [](const Code& c, double factor) {
        std::vector<OtherSymbolTemplate> t;
        for (const auto& g : c.groups) t.push_back(makeTemplate(c.code, g, factor));
        return t;
    };
    std::vector<Code> codes;
    for (const auto& [code, k] : templatesPerCode()) {
        std::vector<const Sample*> own;
        for (const Sample* s : used)
            if (s->code == code) own.push_back(s);
        // A code without samples in the chosen fonts gets no templates, and the classifier then
        // cannot answer with it.
        if (own.empty()) continue;
        Code c{code, cluster(own, k), 1};
        // For a threshold of 1000 a symbol code aims at 600 and a junk code at 400.
        const double target = (code >= kCodeFirstJunk ? kJunkTarget : kOwnTarget) * SymbolThreshold(code);
        // Halves the range on a logarithmic scale: the first trial is sqrt(0.05 * 20) = 1, the
        // next about 4.5 or 0.22. This relies on the distances growing with the factor.
        double low = 0.05, high = 20;
        for (int step = 0; step < 24; ++step) {
            const double factor = std::sqrt(low * high);
            const std::vector<OtherSymbolTemplate> trial = templatesOf(c, factor);
            std::vector<int> d;
            for (const Sample* s : own) {
                // A sample is measured against the nearest of the code's templates, as in
                // classification, where one matching template is enough.
                int best = 1 << 30;
                for (const auto& t : trial) best = std::min(best, distance(cost, t, *s));
                d.push_back(best);
            }
            (percentile(d, kOwnPercentile) > target ? high : low) = factor;
        }
        // The lower end has kept to the target in its trial, unless it still stands at its
        // starting value, so the 95th percentile is held at or just under the target.
        c.factor = low;
        codes.push_back(std::move(c));
    }
    // Each sample's distance to its own code's templates.
    std::map<std::int32_t, std::vector<OtherSymbolTemplate>> first;
    for (const Code& c : codes) first[c.code] = templatesOf(c, c.factor);
    // Computed once, before the junk codes are changed. It stays valid for the symbol samples,
    // since the loop below alters the factors of junk codes alone.
    std::vector<int> ownBest(used.size(), 1 << 30);
    for (std::size_t i = 0; i < used.size(); ++i)
        for (const auto& t : first[used[i]->code]) ownBest[i] = std::min(ownBest[i], distance(cost, t, *used[i]));
    for (Code& c : codes) {
        if (c.code < kCodeFirstJunk) continue;
        const auto steals = [&](double factor) {
            const std::vector<OtherSymbolTemplate> trial = templatesOf(c, factor);
            long taken = 0, others = 0;
            for (std::size_t i = 0; i < used.size(); ++i) {
                // Samples of the junk code's own class are meant to match it and are left out of
                // both counts.
                if (reportClass(used[i]->truth) == reportClass(c.code)) continue;
                ++others;
                for (const auto& t : trial) {
                    if (!sizeFits(t, *used[i])) continue;
                    const int d = distance(cost, t, *used[i]);
                    // A sample counts as taken when the junk template is nearer than its own
                    // code's best and also within the junk threshold. One such template suffices,
                    // so the search stops there and the sample is counted once.
                    if (d < ownBest[i] && d < SymbolThreshold(c.code)) {
                        ++taken;
                        break;
                    }
                }
            }
            return others > 0 && taken > kStealShare * static_cast<double>(others);
        };
        // A junk code already within the allowed share keeps the factor from the first search.
        if (!steals(c.factor)) continue;
        // The search keeps a stealing factor at the low end and raises it: from 1 the first trial
        // is sqrt(1 * 400) = 20. The upper end is taken afterwards, because it is the side whose
        // trials met the share.
        double low = c.factor, high = 400;  // a larger factor sharpens
        for (int step = 0; step < 16; ++step) {
            const double factor = std::sqrt(low * high);
            (steals(factor) ? low : high) = factor;
        }
        c.factor = high;
    }
    std::vector<OtherSymbolTemplate> out;
    for (const Code& c : codes) {
        const std::size_t begin = out.size();
        for (const OtherSymbolTemplate& t : templatesOf(c, c.factor)) out.push_back(t);
        for (const auto& [copy, source] : sharedShapes())
            if (source == c.code)
                for (std::size_t i = begin, end = out.size(); i < end; ++i) {
                    OtherSymbolTemplate t = out[i];
                    // The copy keeps features and size range; under its new code it is judged by
                    // that code's own threshold.
                    t.code = copy;
                    out.push_back(t);
                }
    }
    return out;
}

// The best accepted code of a sample, as the classifier ranks it (0: none).
std::int32_t classify(const std::vector<OtherSymbolTemplate>& table, const Sample& s, const std::uint8_t* cost) {
    std::int32_t best = 0, bestD = 1 << 30;
    for (const OtherSymbolTemplate& t : table) {
        if (!sizeFits(t, s)) continue;
        const std::int32_t d = distance(cost, t, s);
        // A distance must lie under the threshold of its own code as well as under the best so
        // far. Both tests are strict, so with equal distances the earlier record in the table
        // wins.
        if (d < SymbolThreshold(t.code) && d < bestD) bestD = d, best = t.code;
    }
    return best;
}

// Recall and precision per report class of the samples of the given fonts.
std::string scoreReport(const char* label, const std::vector<OtherSymbolTemplate>& table, const std::vector<Sample>& samples,
                        const std::set<int>& fonts, const std::uint8_t* cost) {
    std::map<std::int32_t, std::array<long, 3>> counts;  // truth, predicted, correct
    for (const Sample& s : samples) {
        if (!fonts.count(s.font)) continue;
        const std::int32_t truth = reportClass(s.truth);
        const std::int32_t got = classify(table, s, cost);
        ++counts[truth][0];
        // A rejected sample raises just the count of true samples, so it lowers recall and leaves
        // precision alone. A wrong answer is charged to the precision of the class it was mistaken
        // for.
        if (got != 0) ++counts[reportClass(got)][1];
        if (got != 0 && reportClass(got) == truth) ++counts[truth][2];
    }
    std::string out;
    char line[160];
    long t = 0, p = 0, c = 0;
    for (const auto& [code, n] : counts) {
        std::snprintf(line, sizeof line, "symbols %s\tcode %d\tsamples %ld, classified as it %ld, right %ld: recall %.2f, precision %.2f\n", label,
                      code, n[0], n[1], n[2], n[0] ? double(n[2]) / n[0] : 0.0, n[1] ? double(n[2]) / n[1] : 0.0);
        out += line;
        // Junk classes stay out of the totals, yet a junk sample read as a symbol still counts
        // among that symbol's predictions and lowers the total precision. With 200 symbol samples,
        // 190 symbol answers and 180 right ones, recall is 0.900 and precision 0.947.
        if (code < kCodeFirstJunk) t += n[0], p += n[1], c += n[2];
    }
    std::snprintf(line, sizeof line, "symbols %s\tall symbol codes\tsamples %ld: recall %.3f, precision %.3f\n", label, t,
                  t ? double(c) / t : 0.0, p ? double(c) / p : 0.0);
    return out + line;
}

}  // namespace

// Loads the fonts, draws the samples and trains twice, once for the report and once for the
// result. Problems are reported through the error text, not by an exception; callers should test
// it first, because the templates are already filled in when the record limit is exceeded.
SymbolTraining TrainSymbolTemplates(const std::string& sourceDir, const ShapeFeatureTables& shape, std::size_t maxRecords) {
    SymbolTraining result;
    struct FontFile {
        const char* name;
        std::string path, digits;
        char32_t head;
    };
    // The order carries meaning: entry 0 is drawn with the tessarin texts of the symbol list, and
    // entry 1 is the one kHeldOutFont refers to.
    const std::vector<FontFile> files = {
        {"TessarinC", sourceDir + "/resources/fonts/TessarinC.ttf", sourceDir + "/resources/fonts/TessarinC.ttf", 0x1D9},
        {"FreeSerif", "/usr/share/fonts/truetype/freefont/FreeSerif.ttf", "/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf", 0x1D158},
        {"Euterpe", "/usr/share/fonts/truetype/euterpe/Euterpe.ttf", "/usr/share/fonts/truetype/euterpe/Euterpe.ttf", 0x1D158},
        {"Denemo", "/usr/share/fonts/truetype/denemo/Denemo.ttf", "/usr/share/fonts/truetype/denemo/Denemo.ttf", 0x1D158},
    };
    std::vector<LoadedFont> fonts;
    for (const FontFile& f : files) {
        LoadedFont lf;
        lf.name = f.name;
        // Loaded large and without hinting, so that the outlines can be scaled to any spacing
        // without distortions from the pixel grid of one size.
        lf.raw = QRawFont(QString::fromStdString(f.path), 200, QFont::PreferNoHinting);
        lf.digits = QRawFont(QString::fromStdString(f.digits), 200, QFont::PreferNoHinting);
        QPainterPath head;
        // One unusable font stops the training, since a table made from fewer fonts would differ
        // from machine to machine without notice.
        if (!lf.raw.isValid() || !lf.digits.isValid() || !glyphPath(lf.raw, std::u32string(1, f.head), head)) {
            result.error = "symbol templates: font " + f.path + " not found or without note heads";
            return result;
        }
        lf.unit = head.boundingRect().height();
        fonts.push_back(lf);
    }
    QRawFont letters(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"), 200, QFont::PreferNoHinting);
    if (!letters.isValid()) {
        result.error = "symbol templates: Liberation Serif not found";
        return result;
    }
    SampleMaker maker(fonts, letters, shape);
    // Handed from page to page without being seeded again, so two pages of the same font and
    // spacing differ, yet a repeated run draws the same ones.
    Random rnd(kSeed);
    std::vector<Sample> samples;
    for (int f = 0; f < static_cast<int>(fonts.size()); ++f)
        for (int d : kSpacings)
            for (int k = 0; k < kPagesPerSpacing; ++k) maker.page(f, d, rnd, samples);
    const std::uint8_t* cost = shape.cost.data();
    std::set<int> training, heldOut = {kHeldOutFont}, everyFont;
    for (int f = 0; f < static_cast<int>(fonts.size()); ++f) {
        everyFont.insert(f);
        if (f != kHeldOutFont) training.insert(f);
    }
    // Serves the report alone: scoring the held-out font against a table that has not seen it
    // shows how the method copes with an unfamiliar typeface.
    const std::vector<OtherSymbolTemplate> withoutHeldOut = train(samples, training, cost);
    // The table that is returned learns from all loaded fonts, the held-out one included.
    result.templates = train(samples, everyFont, cost);
    if (result.templates.size() > maxRecords) {
        result.error = "symbol templates: " + std::to_string(result.templates.size()) + " records, more than " + std::to_string(maxRecords);
        return result;
    }
    char line[200];
    // The page number is the count of pages drawn, lost ones included; the lost symbols are those
    // dropped on pages whose staves were found.
    std::snprintf(line, sizeof line, "symbols\t\t%zu samples from %zu pages (%d pages whose staves were not found, %d symbols lost)\n",
                  samples.size(), fonts.size() * kSpacings.size() * kPagesPerSpacing, maker.lostPages(), maker.lostSymbols());
    result.report += line;
    result.report += scoreReport("held-out font FreeSerif, table without it", withoutHeldOut, samples, heldOut, cost);
    // These samples also trained the table, so this score tends to be higher than the held-out one
    // and says less about new fonts.
    result.report += scoreReport("training fonts, shipped table", result.templates, samples, everyFont, cost);
    return result;
}

}  // namespace patterns
