/*
 * Trains the character tables of the text recogniser from text it draws itself. Words in known
 * fonts are rendered, degraded and cut by the recogniser's own segmenter, and the cleanly cut
 * glyphs become labelled samples. From these come statistics per character, then templates
 * clustered into sub-groups and groups, whose weights are sharpened before the set is checked and
 * scored on fonts kept out of training. A single random generator runs through all the drawing, so
 * an added or removed draw changes the samples after it. Later stages hold pointers into the
 * sample list, which must not grow once they start.
 */
#include "tools/patterns/character_training.h"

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
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "recognition/frame/engine_table.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/page/page_image.h"
#include "recognition/text/character_codes.h"
#include "recognition/text/classification.h"
#include "recognition/text/segmentation.h"
#include "recognition/text/word_recogniser.h"
#include "tools/patterns/pattern_random.h"

namespace patterns {

namespace {

using namespace recognition;

// The fixed seed makes a run repeatable with the same fonts. The samples, and so the tables,
// change with it.
constexpr std::uint32_t kCharacterSeed = 20261213;
// Em sizes in pixels of the training text and of the held-out text.
constexpr int kTrainingSizes[] = {12, 14, 17, 20, 24, 28, 33, 38, 44, 52, 60};
// None of these sizes occurs among the training sizes, so the held-out recall is measured on
// unseen sizes as well as unseen fonts.
constexpr int kHeldOutSizes[] = {13, 18, 26, 36, 48, 58};
// A 24 pixel em gives a size value of about 14.1.
constexpr double kSizeValuePerEm = 1024.0 / 1741.0;  // the size value is the em / 1.7
constexpr double kWidthValuePerEm = 0.5;
// A glyph is cut cleanly by a span that holds at least this share of its pixels and little else.
constexpr double kComplete = 0.95;
constexpr double kForeign = 0.05;
// Template budget: whatever section 0 leaves after the statistics, groups and sub-groups.
constexpr int kSubGroups = 160;
// An upper limit: clustering can return fewer groups, but the template budget reserves the bytes
// for all 16.
constexpr int kGroups = 16;
// The minimum can lift a character above its proportional share, so the drafts may add up to more
// than the budget. That is tested once they are all made.
constexpr int kMinTemplatesPerCharacter = 3;
constexpr int kMaxTemplatesPerCharacter = 40;
// Added to the mean deviation of a feature. A feature on which a few samples happen to agree would
// otherwise have spread zero, which has no logarithm and would ask for an unlimited weight.
constexpr double kMinFeatureSpread = 1.5;
// Weight class k stands for a feature spread of 0.4 * 1.16^k (the cost table of the note heads).
constexpr double kClassBase = 0.4;
// Class 0 stands for 0.4 and class 10 for about 1.76. A lower class means a smaller spread and
// therefore a heavier weight.
constexpr double kClassGrowth = 1.16;
// Template weights are sharpened so that a sample's distance to its own template has this median.
constexpr double kOwnDistanceTarget = 2500;
constexpr double kBiasPercentile = 0.6;       // bias: this percentile of the own samples' distances
constexpr double kClusterPercentile = 0.995;  // group and sub-group limits
constexpr int kClusterMargin = 40;
constexpr double kStyleShare = 0.15;          // a template carries the styles of at least this share
// The statistics' spreads are this share of the samples' spread: a measure read against lines estimated from
// the same few characters strays less than the samples do across fonts and sizes, and the context penalties
// then tell case, height and position apart more firmly.
constexpr double kSpreadShare = 0.35;
// Rounds of weight refinement against samples of other characters (every 8th sample) that come nearer to a
// template than this percentile of its own samples (at least 5 of them).
constexpr int kRefineRounds = 2;
// Also the stride at which the training samples are taken when the recall of the sharpened groups
// is measured.
constexpr std::size_t kRefineStride = 8;
constexpr double kRefineNear = 0.9;
constexpr int kMinConfusers = 5;
constexpr double kClusterSharpenSteps[] = {1.5, 2, 3, 4, 6, 8};
// An absolute drop in recall: 0.004 is 4 samples in 1000.
constexpr double kClusterRecallLoss = 0.004;

using patterns::Random;

// ---- fonts and characters ----
struct TextFont {
    std::string file;
    // The low bit is set for the two bold faces and code / 4 is the family, so 5 is serif bold.
    // The statistics and the template modes both depend on this layout.
    int style;  // lyric font code: 4 * family (sans, serif, mono) + (regular, bold, italic, bold italic)
};

// Each of the twelve styles appears twice, once per font family set. The training stops with an
// error if one of the files cannot be loaded, so the list is a requirement on the machine and not
// a set of preferences.
const std::vector<TextFont>& trainingFonts() {
    static const std::vector<TextFont> fonts = {
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0},
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", 1},
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf", 2},
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf", 3},
        {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 4},
        {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", 5},
        {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf", 6},
        {"/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf", 7},
        {"/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", 8},
        {"/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf", 9},
        {"/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf", 10},
        {"/usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf", 11},
        {"/usr/share/fonts/truetype/freefont/FreeSans.ttf", 0},
        {"/usr/share/fonts/truetype/freefont/FreeSansBold.ttf", 1},
        {"/usr/share/fonts/truetype/freefont/FreeSansOblique.ttf", 2},
        {"/usr/share/fonts/truetype/freefont/FreeSansBoldOblique.ttf", 3},
        {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", 4},
        {"/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf", 5},
        {"/usr/share/fonts/truetype/freefont/FreeSerifItalic.ttf", 6},
        {"/usr/share/fonts/truetype/freefont/FreeSerifBoldItalic.ttf", 7},
        {"/usr/share/fonts/truetype/freefont/FreeMono.ttf", 8},
        {"/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf", 9},
        {"/usr/share/fonts/truetype/freefont/FreeMonoOblique.ttf", 10},
        {"/usr/share/fonts/truetype/freefont/FreeMonoBoldOblique.ttf", 11},
    };
    return fonts;
}

// Kept out of training: the recall of the tables is measured on it.
const std::vector<TextFont>& heldOutFonts() {
    static const std::vector<TextFont> fonts = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 1},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", 2},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf", 3},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 4},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", 5},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf", 6},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf", 7},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 8},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", 9},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf", 10},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf", 11},
    };
    return fonts;
}

// Carries its own code points because the fonts disagree: one list entry keeps its signs at 0x1A9
// and 0x1AA, the others at the Unicode sharp and flat.
struct MusicFont {
    std::string file;  // empty: the source tree's TessarinC
    char32_t sharp;
    char32_t flat;
};

// Sharps and flats are read as "#" and "b".
std::vector<MusicFont> musicFonts(const std::string& sourceDir) {
    return {
        {sourceDir + "/resources/fonts/TessarinC.ttf", 0x1A9, 0x1AA},
        {"/usr/share/fonts/truetype/euterpe/Euterpe.ttf", 0x266F, 0x266D},
        {"/usr/share/fonts/truetype/denemo/Denemo.ttf", 0x266F, 0x266D},
        {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", 0x266F, 0x266D},
    };
}

// Decides where a token's outline comes from: the text font by code point, a randomly chosen music
// font, or a rectangle drawn on the spot. The music kinds and the dash don't use the token's code
// point.
enum class TokenKind { Text, MusicSharp, MusicFlat, Dash };

// An i or j whose dot is too small to join its word's cluster is read without it.
constexpr char32_t kDotlessI = 0x131;
constexpr char32_t kDotlessJ = 0x237;
constexpr double kDotlessShare = 0.15;

// Separates the answer from the drawing: `code` is what the recogniser should return, `unicode`
// what is looked up in the font. An en dash is thus trained as "-", and a music sharp as "#".
struct Token {
    std::uint8_t code;
    char32_t unicode;
    TokenKind kind;
};

// Only the curly quotes need a translation; the other codes equal their Unicode value, such as 183
// for the middle dot. The glyph maps are keyed by the result, so a lookup has to go through here
// as well.
char32_t unicodeOf(std::uint8_t code) {
    switch (code) {
    case 144: return 0x2018;
    case 145: return 0x2019;
    case 148: return 0x201C;
    case 149: return 0x201D;
    default: return code;
    }
}

// Characters of one shape that only their place on the line tells apart (the comma and the right quote, the
// full stop and the middle dot): each is trained on the samples of both, so that both come up as candidates
// of such a glyph and the context penalties choose; their statistics stay their own.
std::uint8_t shapeTwin(std::uint8_t code) {
    // The mapping must stay symmetric. The training orders a pair by its smaller code, and both
    // halves get the same sample list only if each names the other.
    switch (code) {
    case ',': return 145;
    case 145: return ',';
    case '.': return 183;
    case 183: return '.';
    default: return code;
    }
}

// Every character that gets templates: the accepted set without "~" (the decoder's "no candidate").
std::vector<std::uint8_t> trainedCodes() {
    std::vector<std::uint8_t> codes;
    // The counter is an int because an 8-bit one would wrap at 255 and never end the loop. The
    // codes come out in ascending order, which is also the order of the statistics records.
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        if (IsAcceptedCharacter(code) && code != kNoCandidateCode) codes.push_back(code);
    }
    return codes;
}

// ---- rendering ----
struct Glyph {
    // Outline at the raw font size with the baseline at y = 0 and y growing downwards, so a
    // glyph's top is negative when it stands above the baseline.
    QPainterPath path;
    QRectF box;
};

// The two maps are filled together for the same keys. The renderer tests only the glyph map and
// then reads the advance with at(), which would throw if they differed.
struct LoadedFont {
    QRawFont raw;
    int style = 0;
    double xHeight = 0, capHeight = 0;  // at the raw font's size
    std::map<char32_t, Glyph> glyphs;
    std::map<char32_t, double> advance;
};

// Outlines are loaded once at this size and scaled for each em, so a 24 pixel word uses the factor
// 0.24.
constexpr double kRawSize = 100;

bool loadGlyph(const QRawFont& font, char32_t code, Glyph& g, double& advance) {
    const QString text = QString::fromUcs4(&code, 1);
    const QList<quint32> indexes = font.glyphIndexesForString(text);
    // Glyph index 0 is the font's missing-glyph box, which would otherwise be learned as the
    // character. A character that needs several glyphs is refused too.
    if (indexes.size() != 1 || indexes[0] == 0) return false;
    g.path = font.pathForGlyph(indexes[0]);
    g.box = g.path.boundingRect();
    const QList<QPointF> adv = font.advancesForGlyphIndexes(indexes);
    advance = adv.isEmpty() ? g.box.right() : adv[0].x();
    return true;
}

// A font that lacks some character is still accepted and simply gives no samples of it. If no
// training font has it, the error comes later, when the statistics find the character without a
// sample.
bool loadTextFont(const std::string& file, int style, LoadedFont& f) {
    f.raw = QRawFont(QString::fromStdString(file), kRawSize, QFont::PreferNoHinting);
    if (!f.raw.isValid()) return false;
    f.style = style;
    for (std::uint8_t code : trainedCodes()) {
        Glyph g;
        double adv = 0;
        if (loadGlyph(f.raw, unicodeOf(code), g, adv)) {
            f.glyphs[unicodeOf(code)] = g;
            f.advance[unicodeOf(code)] = adv;
        }
    }
    // The en dash is drawn for one of the "-" tokens, and the dotless letters replace some i and
    // j. They are stored under their own code points, since they aren't codes of the recogniser.
    for (char32_t extra : {char32_t{0x2013}, char32_t{' '}, kDotlessI, kDotlessJ}) {
        Glyph g;
        double adv = 0;
        if (loadGlyph(f.raw, extra, g, adv)) {
            f.glyphs[extra] = g;
            f.advance[extra] = adv;
        }
    }
    // Without x and H there is no x-height or capital height, and the geometry measures of the
    // samples need both.
    if (!f.glyphs.count('x') || !f.glyphs.count('H')) return false;
    f.xHeight = -f.glyphs['x'].box.top();
    f.capHeight = -f.glyphs['H'].box.top();
    return true;
}

struct LoadedMusic {
    Glyph sharp, flat;
};

// The defaults describe a clean print: no blur, noise or tilt, and black below mid grey. Pixels
// darker than `threshold` become black, so a higher value thickens the strokes.
struct Degrade {
    bool blur = false;
    double noise = 0;
    double threshold = 128;
    double angle = 0;  // degrees
};

struct Word {
    std::vector<Token> tokens;
};

// One word drawn and cut: the samples of the glyphs the segmenter cut cleanly.
struct Sample {
    std::uint8_t code = 0;
    int style = 0;
    bool heldOut = false;
    std::array<std::uint8_t, kCharacterVectorBytes> vector{};
    std::array<std::uint8_t, kShapeSecondBytes> second{};
    std::array<std::uint8_t, kShapeThirdBytes> third{};
    // Expected size and width value over the height and width of the cut span, times 1024. Being
    // relative to the glyph's own box, they can be compared across font sizes.
    double sizeRatio = 0, widthRatio = 0;
    std::array<double, kReferenceLines> lineOffset{};
    std::array<double, kContextMeasures> context{};
    double ink = 0;
    // Tells whether the segmenter's final path contains this very span. Samples off the path are
    // kept for training as well, because the span was still cut cleanly.
    bool onPath = false;
    int variant = 0;  // 0 text glyph, 1 dotless i or j, 2 music-font sharp or flat, 3 drawn dash
};

// The totals run on from word to word; the caller keeps one set for training and one for the
// held-out fonts.
struct WordCounts {
    int glyphs = 0;     // glyphs drawn
    int cut = 0;        // cut cleanly by some span
    int onPath = 0;     // cut cleanly by a span of the final path
};

// Draws words and turns them into samples. It keeps a reference to the shape tables, so these must
// outlive it.
class WordRenderer {
public:
    explicit WordRenderer(const ShapeFeatureTables& shape) : shape_(shape) {}

    // Draws the tokens at em size `em`, cuts the result with the segmenter and appends the clean samples.
    void cut(const LoadedFont& font, const std::vector<LoadedMusic>& music, const Word& word, double em, const Degrade& d,
             Random& rnd, bool heldOut, std::vector<Sample>& out, WordCounts& counts) {
        const double scale = em / kRawSize;
        const double capHeight = font.capHeight * scale;
        const double xHeight = font.xHeight * scale;
        // Lay the glyphs out on a baseline.
        struct Placed {
            QPainterPath path;
            std::uint8_t code;
            int variant;
        };
        std::vector<Placed> placed;
        // The margin and the baseline grow with the em: at 24 pixels the margin is 12, the
        // baseline 36 and the image 60 high. This leaves room for descenders and for the tilt.
        const double margin = std::ceil(0.4 * em) + 2;
        double x = margin;
        const double baseline = margin + std::ceil(1.0 * em);
        for (const Token& t : word.tokens) {
            QPainterPath path;
            double advance = 0;
            int variant = t.kind == TokenKind::Text ? 0 : t.kind == TokenKind::Dash ? 3 : 2;
            if (t.kind == TokenKind::Text) {
                char32_t unicode = t.unicode;
                // The token keeps its code, so the dotless shape is learned as i or j. The random
                // draw is made even if the font has no dotless form, and the dotted glyph is then
                // used.
                if ((unicode == 'i' || unicode == 'j') && rnd.chance(kDotlessShare)) {
                    const char32_t dotless = unicode == 'i' ? kDotlessI : kDotlessJ;
                    if (font.glyphs.count(dotless)) {
                        unicode = dotless;
                        variant = 1;
                    }
                }
                auto g = font.glyphs.find(unicode);
                // A glyph the font lacks is left out and takes no space, so its neighbours close
                // up. It isn't counted as drawn either.
                if (g == font.glyphs.end()) continue;
                QTransform tr;
                // Qt applies the transform added last first: the outline is scaled about its
                // origin on the baseline and then moved to the pen position.
                tr.translate(x, baseline);
                tr.scale(scale, scale);
                path = tr.map(g->second.path);
                advance = font.advance.at(unicode) * scale;
            } else if (t.kind == TokenKind::Dash) {
                // The dash is a bar of 0.3 to 0.8 em at half the x-height, at least one pixel
                // thick so that it doesn't fade out at small sizes. A tenth of an em is kept free
                // on either side.
                const double length = em * rnd.uniform(0.3, 0.8);
                const double thick = std::max(1.0, em * rnd.uniform(0.05, 0.08));
                x += em * 0.1;
                path.addRect(QRectF(x, baseline - xHeight * 0.5 - thick / 2, length, thick));
                advance = length + em * 0.1;
            } else {
                if (music.empty()) continue;
                const LoadedMusic& m = music[static_cast<std::size_t>(rnd.range(0, static_cast<int>(music.size()) - 1))];
                const Glyph& g = t.kind == TokenKind::MusicSharp ? m.sharp : m.flat;
                // A sign without an outline has height zero, by which the next lines would divide.
                if (g.box.isEmpty()) continue;
                // The sign is sized by its own box against the text's capital height, because the
                // design sizes of music fonts don't match those of text fonts.
                const double height = capHeight * rnd.uniform(0.85, 1.3);
                const double s = height / g.box.height();
                const double centre = baseline - capHeight * rnd.uniform(0.45, 0.75);
                QTransform tr;
                // Read from the last step back: the box is centred on y = 0, scaled, then moved so
                // that its left edge lies 0.04 em right of the pen and its middle on `centre`.
                tr.translate(x + em * 0.04 - g.box.left() * s, centre);
                tr.scale(s, s);
                tr.translate(0, -g.box.center().y());
                path = tr.map(g.path);
                advance = g.box.width() * s + em * 0.08;
            }
            placed.push_back(Placed{path, t.code, variant});
            // The jitter can pull glyphs together by 0.02 em or push them apart by 0.04, so
            // neighbours touch in some words and the segmenter has to separate them.
            x += advance + em * rnd.uniform(-0.02, 0.04);
        }
        if (placed.empty()) return;
        const int width = static_cast<int>(std::ceil(x + margin));
        const int height = static_cast<int>(std::ceil(baseline + 0.5 * em + margin));
        QTransform rotate;
        // Tilts the word about the middle of its baseline. The same transform is applied below to
        // each glyph drawn alone, or the pixel labels would not match the picture.
        rotate.translate(width / 2.0, baseline);
        rotate.rotate(d.angle);
        rotate.translate(-width / 2.0, -baseline);
        // Grey word, and per pixel the glyph that covers it most.
        QImage grey(width, height, QImage::Format_Grayscale8);
        grey.fill(255);
        {
            QPainter p(&grey);
            p.setRenderHint(QPainter::Antialiasing, true);
            for (const Placed& g : placed) p.fillPath(rotate.map(g.path), Qt::black);
        }
        // Owner of each pixel by glyph index, -1 where no glyph leaves ink. Where two glyphs are
        // equally dark the earlier one keeps the pixel, since the comparison is strict.
        std::vector<int> label(static_cast<std::size_t>(width) * height, -1);
        std::vector<std::uint8_t> darkest(static_cast<std::size_t>(width) * height, 255);
        QImage alone(width, height, QImage::Format_Grayscale8);
        for (std::size_t k = 0; k < placed.size(); ++k) {
            // Two extra pixels around the outline take in the soft edge of the antialiasing.
            // Clearing and reading just this box lets one image serve all glyphs, whatever earlier
            // ones left outside it.
            const QRectF box = rotate.map(placed[k].path).boundingRect().adjusted(-2, -2, 2, 2);
            const int x0 = std::max(0, static_cast<int>(box.left())), x1 = std::min(width, static_cast<int>(box.right()) + 1);
            const int y0 = std::max(0, static_cast<int>(box.top())), y1 = std::min(height, static_cast<int>(box.bottom()) + 1);
            {
                // The painter lives in a block of its own so that it has finished before the
                // pixels are read.
                QPainter p(&alone);
                p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), Qt::white);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.fillPath(rotate.map(placed[k].path), Qt::black);
            }
            for (int y = y0; y < y1; ++y) {
                const uchar* row = alone.constScanLine(y);
                for (int xx = x0; xx < x1; ++xx) {
                    const std::size_t i = static_cast<std::size_t>(y) * width + xx;
                    if (row[xx] < darkest[i]) {
                        darkest[i] = row[xx];
                        label[i] = static_cast<int>(k);
                    }
                }
            }
        }
        // Binarise.
        PageImage image;
        // The table holds the header words and one stride per row. It starts zeroed, and the loop
        // below sets black pixels but never clears one.
        image.table.adopt(EngineTable<std::uint32_t>::allocateZeroed(kBitImageHeaderWords + static_cast<std::size_t>(BitImageStride(width)) * height),
                          kBitImageHeaderWords + static_cast<std::size_t>(BitImageStride(width)) * height);
        InitBitImage(image, width, height);
        auto at = [&](int xx, int yy) { return static_cast<double>(grey.constScanLine(std::clamp(yy, 0, height - 1))[std::clamp(xx, 0, width - 1)]); };
        std::vector<int> pixels(placed.size(), 0);
        std::vector<int> pixelLabel(static_cast<std::size_t>(width) * height, -1);
        // The outermost ring of pixels is left white, so the blur has all eight neighbours of a
        // pixel it computes.
        for (int y = 1; y + 1 < height; ++y)
            for (int xx = 1; xx + 1 < width; ++xx) {
                double v = at(xx, y);
                // The weights 4, 2 and 1 add up to 16. A lone black pixel on white comes out at 12
                // * 255 / 16 = 191, above the highest threshold of 175, so before noise a dot of
                // one pixel disappears.
                if (d.blur)
                    v = (4 * v + 2 * (at(xx - 1, y) + at(xx + 1, y) + at(xx, y - 1) + at(xx, y + 1)) + at(xx - 1, y - 1) + at(xx + 1, y - 1) +
                         at(xx - 1, y + 1) + at(xx + 1, y + 1)) / 16;
                // One draw per inner pixel: the size of a word's image decides how far the random
                // sequence advances.
                if (d.noise > 0) v += d.noise * rnd.gauss();
                if (v >= d.threshold) continue;
                image.setBlack(xx, y);
                const std::size_t i = static_cast<std::size_t>(y) * width + xx;
                // A black pixel belongs to a glyph only if that glyph darkened it below 250 before
                // blur and noise. The others, such as specks of noise, keep -1 and count as
                // foreign when the spans are judged.
                if (label[i] >= 0 && darkest[i] < 250) {
                    pixelLabel[i] = label[i];
                    ++pixels[static_cast<std::size_t>(label[i])];
                }
            }
        // Counted before the segmentation, so a word the segmenter gives up on still lowers the
        // reported share of clean cuts.
        counts.glyphs += static_cast<int>(placed.size());
        // Segment as the recogniser does.
        RecogniserWork w;
        CollectBitmapRuns(image, w);
        if (w.runs.empty()) return;
        try {
            if (!SegmentLine(w)) return;
        } catch (const RecognitionFailure&) {
            // A word that cannot be segmented is dropped without samples; the training goes on
            // with the next one.
            return;
        }
        const std::size_t n = w.pieces.size();
        const std::size_t glyphs = placed.size();
        std::vector<int> pieceCounts(n * (glyphs + 1), 0);  // per piece: pixels of every glyph, then foreign ones
        // A run is a vertical stretch of black in column x, from y0 up to but not including y1.
        // Its label is the index of its piece, and runs with a negative label belong to none.
        for (const TextRun& r : w.runs) {
            if (r.label < 0) continue;
            for (int y = r.y0; y < r.y1; ++y) {
                const int l = pixelLabel[static_cast<std::size_t>(y) * width + r.x];
                pieceCounts[static_cast<std::size_t>(r.label) * (glyphs + 1) + (l >= 0 ? static_cast<std::size_t>(l) : glyphs)]++;
            }
        }
        std::vector<std::pair<int, int>> pathSpans;
        // The path lists piece boundaries, and neighbouring entries form a span: 0, 2, 3 gives the
        // spans (0, 2) and (2, 3).
        for (std::size_t i = 0; i + 1 < w.path.size(); ++i) pathSpans.emplace_back(w.path[i], w.path[i + 1]);
        for (std::size_t k = 0; k < glyphs; ++k) {
            // A glyph of which fewer than three pixels survived blur and threshold has no shape
            // worth learning.
            if (pixels[k] < 3) continue;
            int bestFirst = -1, bestEnd = -1;
            double bestScore = -1e9;
            for (std::size_t first = 0; first < n; ++first) {
                // Starts afresh for each first piece and then grows with the span, so a longer
                // span costs one more piece and not a new count.
                std::vector<int> sum(glyphs + 1, 0);
                for (std::size_t len = 1; len <= static_cast<std::size_t>(kMaxSpanPieces) && first + len <= n; ++len) {
                    const std::size_t p = first + len - 1;
                    for (std::size_t g = 0; g <= glyphs; ++g) sum[g] += pieceCounts[p * (glyphs + 1) + g];
                    const int mine = sum[k];
                    int total = 0;
                    for (int v : sum) total += v;
                    if (mine == 0) {
                        if (len == 1) break;  // a span must start on the glyph
                        continue;
                    }
                    // For a glyph of 200 pixels a span needs at least 190 of them, and foreign
                    // pixels may make up at most a twentieth of the span.
                    if (mine < kComplete * pixels[k] || total - mine > kForeign * total) continue;
                    // A foreign pixel costs as much as three of the glyph's own, and the small
                    // charge per piece prefers the shorter of two equal spans. 195 own pixels in
                    // one piece score 194.99 and beat 200 own with 4 foreign in two pieces, at
                    // 187.98.
                    const double score = mine - 3.0 * (total - mine) - 0.01 * static_cast<double>(len);
                    if (score > bestScore) {
                        bestScore = score;
                        bestFirst = static_cast<int>(first);
                        bestEnd = static_cast<int>(first + len);
                    }
                }
            }
            if (bestFirst < 0) continue;
            ++counts.cut;
            Sample s;
            s.code = placed[k].code;
            s.variant = placed[k].variant;
            s.style = font.style;
            s.heldOut = heldOut;
            s.onPath = std::find(pathSpans.begin(), pathSpans.end(), std::make_pair(bestFirst, bestEnd)) != pathSpans.end();
            if (s.onPath) ++counts.onPath;
            const Span& span = SpanOf(w, bestFirst, bestEnd);
            std::vector<std::uint8_t> bitmap;
            if (!DrawSpanBitmap(w, span, bitmap)) continue;
            const int sw = span.right - span.left, sh = span.bottom - span.top;
            CharacterVectors(shape_, bitmap.data(), sw, sh, s.vector.data(), s.second.data(), s.third.data());
            // Geometry against the true lines of the text.
            const double b = span.bottom, t = span.top;
            // Index 0 is the baseline, 1 the x-height line and 2 the capital line, an order the
            // context measures below rely on. The lines are those of the level word, so a tilt
            // shows up as spread in the offsets.
            const double lines[kReferenceLines] = {std::round(baseline), std::round(baseline - xHeight), std::round(baseline - capHeight)};
            const double sizeValue = em * kSizeValuePerEm;
            const double widthValue = em * kWidthValuePerEm;
            s.sizeRatio = sizeValue * 1024 / sh;
            s.widthRatio = widthValue * 1024 / sw;
            // With the baseline at 36, the capital line at 19 and a capital of height 17 standing
            // on the baseline, the offsets are 0 for the baseline and 1024 for the capital line.
            for (int l = 0; l < kReferenceLines; ++l) s.lineOffset[static_cast<std::size_t>(l)] = (b - lines[l]) * 1024 / sh;
            // The five measures set the glyph's height or width against its distance from each
            // line and against the expected size and width. Their positions in the array are the
            // ones the statistics use.
            s.context[0] = FixedAngle(sh, static_cast<std::int32_t>(b - lines[0]));
            s.context[1] = FixedAngle(sh, static_cast<std::int32_t>(t - lines[1]));
            s.context[2] = FixedAngle(sh, static_cast<std::int32_t>(t - lines[2]));
            s.context[3] = FixedAngle(sh, static_cast<std::int32_t>(std::lround(sizeValue)));
            s.context[4] = FixedAngle(sw, static_cast<std::int32_t>(std::lround(widthValue)));
            std::int64_t black = 0;
            for (std::uint8_t v : bitmap) black += v;
            // The root of the black area over the height stays the same when a glyph is enlarged,
            // so it compares stroke weight between sizes. A black sum of 100 at height 20 gives
            // 128 * 10 / 20 = 64.
            s.ink = RoundToInt(128.0 * std::sqrt(static_cast<double>(black))) / sh;
            out.push_back(s);
        }
    }

private:
    const ShapeFeatureTables& shape_;
};

// ---- words ----
Token textToken(std::uint8_t code) { return Token{code, unicodeOf(code), TokenKind::Text}; }

// Words that cover every trained character once, in shuffled order, and words shaped like chord symbols and
// lyrics (letters in their usual neighbourhoods).
std::vector<Word> makeWords(Random& rnd) {
    // One token per trained code, plus the music sharp, the music flat and two more forms of the
    // dash. Each word set therefore offers every character at least once.
    std::vector<Token> all;
    for (std::uint8_t c : trainedCodes()) all.push_back(textToken(c));
    all.push_back(Token{'#', 0, TokenKind::MusicSharp});
    all.push_back(Token{'b', 0, TokenKind::MusicFlat});
    all.push_back(Token{'-', 0, TokenKind::Dash});
    all.push_back(Token{'-', 0x2013, TokenKind::Text});
    // Shuffling gives a character different neighbours in each set, so its cuts don't depend on
    // one fixed pair of letters.
    rnd.shuffle(all);
    std::vector<Word> words;
    for (std::size_t i = 0; i < all.size();) {
        // Words have two to six tokens, but the last takes what is left and may hold a single one.
        const std::size_t n = static_cast<std::size_t>(rnd.range(2, 6));
        Word w;
        for (std::size_t k = 0; k < n && i < all.size(); ++k) w.tokens.push_back(all[i++]);
        words.push_back(w);
    }
    static const char* const kLyrics[] = {"There", "flower", "heart", "Daisy", "glancing", "dazzling", "answer", "wheel",
                                          "Sehnsucht", "komm", "toujours", "elle", "Whether", "you'll", "sweet", "lights"};
    static const char* const kRoots = "ABCDEFG";
    static const char* const kQualities[] = {"", "m", "7", "m7", "maj7", "dim", "sus4", "6", "9", "m7b5", "aug", "add9"};
    for (int i = 0; i < 6; ++i) {
        Word w;
        const char* text = kLyrics[rnd.range(0, static_cast<int>(std::size(kLyrics)) - 1)];
        for (const char* p = text; *p; ++p) w.tokens.push_back(textToken(static_cast<std::uint8_t>(*p)));
        words.push_back(w);
    }
    for (int i = 0; i < 6; ++i) {
        Word w;
        w.tokens.push_back(textToken(static_cast<std::uint8_t>(kRoots[rnd.range(0, 6)])));
        // 0 and 4 both mean no accidental, so two roots in five stay plain. The other values give
        // a music sharp, a music flat and a typed "#".
        const int accidental = rnd.range(0, 4);
        if (accidental == 1) w.tokens.push_back(Token{'#', 0, TokenKind::MusicSharp});
        if (accidental == 2) w.tokens.push_back(Token{'b', 0, TokenKind::MusicFlat});
        if (accidental == 3) w.tokens.push_back(textToken('#'));
        for (const char* p = kQualities[rnd.range(0, static_cast<int>(std::size(kQualities)) - 1)]; *p; ++p)
            w.tokens.push_back(textToken(static_cast<std::uint8_t>(*p)));
        if (rnd.chance(0.3)) {
            w.tokens.push_back(textToken('/'));
            w.tokens.push_back(textToken(static_cast<std::uint8_t>(kRoots[rnd.range(0, 6)])));
        }
        words.push_back(w);
    }
    return words;
}

// Variant 0 returns before any random draw and leaves the print clean; variant 1 draws noise,
// threshold and tilt on top of the blur.
Degrade makeDegrade(int variant, Random& rnd) {
    Degrade d;
    if (variant == 0) return d;
    d.blur = true;
    d.noise = rnd.uniform(4, 28);
    d.threshold = rnd.uniform(100, 175);
    d.angle = rnd.uniform(-1.5, 1.5);
    return d;
}

// ---- statistics ----
double percentile(std::vector<double> v, double p) {
    // Takes the value at index p * n, held inside the list: for 0.5 the third of five values but
    // also the third of four, without averaging. The list comes by value because it is sorted
    // here.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Median and a robust spread (a share of 1.4826 median absolute deviations), the spread at least `floor`.
std::pair<std::int32_t, std::int32_t> location(const std::vector<double>& values, double floor) {
    // A median deviation of 100 gives a spread of 52, while one of 40 gives 21 and is raised to a
    // floor of 24. The floor also keeps identical samples from giving a spread of zero.
    if (values.empty()) return {0, static_cast<std::int32_t>(std::lround(floor))};
    const double m = percentile(values, 0.5);
    std::vector<double> dev;
    for (double v : values) dev.push_back(std::abs(v - m));
    const double spread = std::max(floor, kSpreadShare * 1.4826 * percentile(dev, 0.5));
    return {static_cast<std::int32_t>(std::lround(m)), static_cast<std::int32_t>(std::lround(spread))};
}

// Works on the character's own samples, without those of its shape twin, because position and size
// are what tells the two apart. The caller has made sure that there is at least one.
CharacterStats makeStats(std::uint8_t code, const std::vector<const Sample*>& samples) {
    CharacterStats s;
    s.code = code;
    s.samples = static_cast<std::int32_t>(samples.size());
    auto collect = [&](auto get) {
        std::vector<double> v;
        for (const Sample* x : samples) v.push_back(get(*x));
        return v;
    };
    std::tie(s.sizeRatio, s.sizeSpread) = location(collect([](const Sample& x) { return x.sizeRatio; }), 24);
    std::tie(s.widthRatio, s.widthSpread) = location(collect([](const Sample& x) { return x.widthRatio; }), 24);
    for (std::size_t l = 0; l < kReferenceLines; ++l)
        std::tie(s.lineOffset[l], s.lineSpread[l]) = location(collect([&](const Sample& x) { return x.lineOffset[l]; }), 24);
    for (std::size_t k = 0; k < kContextMeasures; ++k)
        std::tie(s.contextMean[k], s.contextSpread[k]) = location(collect([&](const Sample& x) { return x.context[k]; }), 20);
    std::vector<double> bold, regular;
    // Odd styles are the bold faces. If all samples fall on one side, the other borrows them, so
    // both ink values are defined.
    for (const Sample* x : samples) ((x->style & 1) ? bold : regular).push_back(x->ink);
    if (bold.empty()) bold = regular;
    if (regular.empty()) regular = bold;
    std::tie(s.boldInk, s.boldInkSpread) = location(bold, 2);
    std::tie(s.regularInk, s.regularInkSpread) = location(regular, 2);
    return s;
}

// ---- clustering ----
double classSpread(int k) { return kClassBase * std::pow(kClassGrowth, k); }

// Nearest class on a logarithmic scale, so being off by a factor counts the same at any size. A
// spread of 1.5 lies between class 8 (1.31) and class 9 (1.52) and gets 9. The spread must be
// above zero.
std::uint8_t classForSpread(double spread) {
    int best = 0;
    for (int k = 0; k < static_cast<int>(kCostClasses); ++k)
        if (std::abs(std::log(classSpread(k) / spread)) < std::abs(std::log(classSpread(best) / spread))) best = k;
    return static_cast<std::uint8_t>(best);
}

template <std::size_t N>
int l1(const std::array<std::uint8_t, N>& a, const std::array<std::uint8_t, N>& b) {
    int s = 0;
    for (std::size_t i = 0; i < N; ++i) s += std::abs(a[i] - b[i]);
    return s;
}

// k-medians with a farthest-point start from the first point; returns the cluster of every point.
template <std::size_t N>
std::vector<int> kMedians(const std::vector<std::array<std::uint8_t, N>>& points, int k) {
    const std::size_t n = points.size();
    std::vector<int> assignment(n, 0);
    if (n == 0) return assignment;
    // Asking for more clusters than there are points, or for fewer than one, is corrected here.
    k = std::max(1, std::min<int>(k, static_cast<int>(n)));
    std::vector<std::array<std::uint8_t, N>> centres{points[0]};
    std::vector<int> nearest(n, 1 << 30);
    while (static_cast<int>(centres.size()) < k) {
        std::size_t far = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Only the centre added last can bring a point closer, so the distances to the earlier
            // ones needn't be computed again.
            nearest[i] = std::min(nearest[i], l1(points[i], centres.back()));
            if (nearest[i] > nearest[far]) far = i;
        }
        // All points now coincide with a centre, so another one would only be a duplicate. The
        // result then has fewer than k clusters.
        if (nearest[far] == 0) break;
        centres.push_back(points[far]);
    }
    for (int iteration = 0; iteration < 10; ++iteration) {
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            int best = 0, bestD = 1 << 30;
            for (std::size_t c = 0; c < centres.size(); ++c) {
                const int d = l1(points[i], centres[c]);
                if (d < bestD) {
                    bestD = d;
                    best = static_cast<int>(c);
                }
            }
            if (assignment[i] != best) changed = true;
            assignment[i] = best;
        }
        // Every assignment starts at 0. A first pass that puts all points in cluster 0 therefore
        // looks unchanged although no median has been taken yet.
        if (!changed && iteration > 0) break;
        for (std::size_t c = 0; c < centres.size(); ++c) {
            std::vector<std::vector<int>> values(N);
            for (std::size_t i = 0; i < n; ++i)
                if (assignment[i] == static_cast<int>(c))
                    for (std::size_t f = 0; f < N; ++f) values[f].push_back(points[i][f]);
            // A centre that lost all its points stays where it is and may win some back in a later
            // pass.
            if (values[0].empty()) continue;
            for (std::size_t f = 0; f < N; ++f) {
                std::nth_element(values[f].begin(), values[f].begin() + static_cast<std::ptrdiff_t>(values[f].size() / 2), values[f].end());
                centres[c][f] = static_cast<std::uint8_t>(values[f][values[f].size() / 2]);
            }
        }
    }
    // Renumber the clusters that kept members, in order of first appearance.
    std::vector<int> renumber(centres.size(), -1);
    int next = 0;
    for (int& a : assignment) {
        // The assignment 2, 0, 2, 3 becomes 0, 1, 0, 2. Callers take the highest number plus one
        // as the count and expect each cluster to have members.
        if (renumber[static_cast<std::size_t>(a)] < 0) renumber[static_cast<std::size_t>(a)] = next++;
        a = renumber[static_cast<std::size_t>(a)];
    }
    return assignment;
}

// A (value, weight class) template of the members: medians, classes from the mean deviation / sharpen.
template <std::size_t N>
std::array<std::uint8_t, 2 * N> makeFeature(const std::vector<const std::array<std::uint8_t, N>*>& members, double sharpen,
                                            const std::array<double, N>* gain = nullptr) {
    // Even positions hold the median of a feature and odd ones its weight class. Code that needs
    // just the medians reads every second byte.
    std::array<std::uint8_t, 2 * N> feature{};
    for (std::size_t f = 0; f < N; ++f) {
        std::vector<int> values;
        for (const auto* m : members) values.push_back((*m)[f]);
        std::sort(values.begin(), values.end());
        const int median = values.empty() ? 0 : values[values.size() / 2];
        double dev = 0;
        for (int v : values) dev += std::abs(v - median);
        dev = (values.empty() ? 0 : dev / static_cast<double>(values.size())) + kMinFeatureSpread;
        feature[2 * f] = static_cast<std::uint8_t>(median);
        // Dividing the spread makes it look tighter and so picks a heavier class. A mean deviation
        // of 3 becomes 4.5 with the minimum spread, and 2.25 at a sharpening of 2. The gain does
        // the same for a single feature.
        feature[2 * f + 1] = classForSpread(dev / (sharpen * (gain ? (*gain)[f] : 1.0)));
    }
    return feature;
}

// A template in the making: the character it will answer with and the samples it is made of. These
// may include samples of the shape twin, whose own code differs from the draft's.
struct TemplateDraft {
    std::uint8_t code = 0;
    std::vector<const Sample*> members;
    int subGroup = -1;
};

}  // namespace

// Runs the whole training. On failure it returns at once with `error` set, and the tables may then
// be partly filled, so a caller has to look at the error first.
CharacterTraining TrainCharacterTables(const std::string& sourceDir, const ShapeFeatureTables& shape) {
    CharacterTraining result;
    char line[512];
    // Fonts: every one is needed.
    std::vector<LoadedFont> training, heldOut;
    for (const TextFont& f : trainingFonts()) {
        LoadedFont lf;
        if (!loadTextFont(f.file, f.style, lf)) {
            result.error = "character tables: font " + f.file + " is missing";
            return result;
        }
        training.push_back(std::move(lf));
    }
    for (const TextFont& f : heldOutFonts()) {
        LoadedFont lf;
        if (!loadTextFont(f.file, f.style, lf)) {
            result.error = "character tables: held-out font " + f.file + " is missing";
            return result;
        }
        heldOut.push_back(std::move(lf));
    }
    std::vector<LoadedMusic> music;
    for (const MusicFont& m : musicFonts(sourceDir)) {
        QRawFont raw(QString::fromStdString(m.file), kRawSize, QFont::PreferNoHinting);
        LoadedMusic lm;
        double adv = 0;
        if (!raw.isValid() || !loadGlyph(raw, m.sharp, lm.sharp, adv) || !loadGlyph(raw, m.flat, lm.flat, adv)) {
            result.error = "character tables: music font " + m.file + " is missing or lacks a sharp or flat";
            return result;
        }
        music.push_back(lm);
    }

    // Samples.
    Random rnd(kCharacterSeed);
    WordRenderer renderer(shape);
    std::vector<Sample> samples;
    WordCounts trainCounts, heldCounts;
    // 24 fonts, 11 sizes and 2 print variants make 528 word sets, so a character gets at least
    // that many attempts where every font has it. Each set is made anew and differs in order and
    // neighbours.
    for (const LoadedFont& font : training)
        for (int em : kTrainingSizes)
            for (int variant = 0; variant < 2; ++variant)
                for (const Word& w : makeWords(rnd)) renderer.cut(font, music, w, em, makeDegrade(variant, rnd), rnd, false, samples, trainCounts);
    std::vector<Sample> heldSamples;
    // 144 word sets, drawn after the training ones from the same generator. A change in how the
    // training text is drawn therefore also changes these samples.
    for (const LoadedFont& font : heldOut)
        for (int em : kHeldOutSizes)
            for (int variant = 0; variant < 2; ++variant)
                for (const Word& w : makeWords(rnd)) renderer.cut(font, music, w, em, makeDegrade(variant, rnd), rnd, true, heldSamples, heldCounts);

    // Statistics per character.
    const std::vector<std::uint8_t> codes = trainedCodes();
    std::map<std::uint8_t, std::vector<const Sample*>> byCode;
    // These pointers go into `samples`, and the templates built later keep them. Appending to the
    // list from here on could move it and leave them dangling.
    for (const Sample& s : samples) byCode[s.code].push_back(&s);
    CharacterTableSet& set = result.tables;
    for (std::uint8_t c : codes) {
        // An empty list has to stop the run here, because the variety below divides by the number
        // of samples.
        if (byCode[c].empty()) {
            std::snprintf(line, sizeof line, "character tables: no clean sample of character %d", c);
            result.error = line;
            return result;
        }
        set.stats.push_back(makeStats(c, byCode[c]));
    }

    // Templates per character: the more a character varies, the more templates it gets.
    const std::size_t fixedBytes = kCharacterHeaderBytes + set.stats.size() * kCharacterStatsBytes + kGroups * kCharacterGroupBytes +
                                   kSubGroups * kCharacterSubGroupBytes;
    // Whole templates that fit in the remaining bytes. Groups and sub-groups are counted at their
    // maximum, so the budget holds however many the clustering produces.
    const int budget = static_cast<int>((kCharacterSectionBytes - fixedBytes) / kCharacterTemplateBytes);
    // The samples each character's templates are made of: its own, and those of its shape twin (the lower
    // code's first, so that both get the same templates).
    std::map<std::uint8_t, std::vector<const Sample*>> shapeSamples;
    for (std::uint8_t c : codes) {
        // For the comma (44) and the right quote (145) both lists begin with the comma's samples.
        // The clustering starts from the first point, so a different order could give the two
        // characters different templates.
        const std::uint8_t first = std::min(c, shapeTwin(c)), second = std::max(c, shapeTwin(c));
        shapeSamples[c] = byCode[first];
        if (second != first) shapeSamples[c].insert(shapeSamples[c].end(), byCode[second].begin(), byCode[second].end());
    }
    std::map<std::uint8_t, double> variety;
    double totalVariety = 0;
    for (std::uint8_t c : codes) {
        std::vector<std::array<std::uint8_t, kCharacterVectorBytes>> pts;
        for (const Sample* s : shapeSamples[c]) pts.push_back(s->vector);
        std::vector<const std::array<std::uint8_t, kCharacterVectorBytes>*> ptrs;
        // The addresses are taken after the vector is complete; taking them while it grows would
        // leave them pointing at freed memory.
        for (const auto& p : pts) ptrs.push_back(&p);
        const auto centre = makeFeature(ptrs, 1.0);
        double sum = 0;
        for (const auto& p : pts)
            for (std::size_t f = 0; f < kCharacterVectorBytes; ++f) sum += std::abs(p[f] - centre[2 * f]);
        // The root of the mean distance from the median vector damps the differences: a character
        // that scatters four times as much gets twice the share, not four times.
        variety[c] = std::sqrt(sum / static_cast<double>(pts.size()));
        totalVariety += variety[c];
    }
    // Within a character, every mode (type family and glyph variant) gets templates of its own, in proportion
    // to its samples.
    std::vector<TemplateDraft> drafts;
    for (std::uint8_t c : codes) {
        // With a budget of 1000 and a variety of 2 out of 200 a character gets 10 templates,
        // before the limits of 3 and 40 apply.
        const int k = std::clamp(static_cast<int>(std::floor(budget * variety[c] / totalVariety)), kMinTemplatesPerCharacter,
                                 kMaxTemplatesPerCharacter);
        std::map<int, std::vector<const Sample*>> modes;
        // The families 0 to 2 fit below the factor 4, so the keys don't collide: a dotless i in a
        // serif face has 4 + 1 = 5. Bold and italic faces share the mode of their family.
        for (const Sample* s : shapeSamples[c]) modes[4 * s->variant + s->style / 4].push_back(s);
        for (const auto& [mode, members] : modes) {
            // With 10 templates for 1000 samples, a mode of 300 gets 3. A rare mode still gets
            // one, so the total for a character can exceed k.
            const int share = std::max(1, static_cast<int>(std::lround(k * static_cast<double>(members.size()) / shapeSamples[c].size())));
            std::vector<std::array<std::uint8_t, kCharacterVectorBytes>> pts;
            for (const Sample* s : members) pts.push_back(s->vector);
            const std::vector<int> assignment = kMedians(pts, std::min(share, static_cast<int>(pts.size())));
            const int clusters = assignment.empty() ? 0 : *std::max_element(assignment.begin(), assignment.end()) + 1;
            for (int t = 0; t < clusters; ++t) {
                TemplateDraft d;
                d.code = c;
                for (std::size_t i = 0; i < pts.size(); ++i)
                    if (assignment[i] == t) d.members.push_back(members[i]);
                drafts.push_back(d);
            }
        }
    }
    // The minimum per character, the minimum per mode and the rounding can all add templates.
    // Going over the budget ends the training; none are dropped quietly.
    if (static_cast<int>(drafts.size()) > budget) {
        result.error = "character tables: templates beyond section 0";
        return result;
    }

    // Sub-groups of templates by their second vectors, groups of sub-groups by their third vectors.
    std::vector<std::array<std::uint8_t, kShapeSecondBytes>> draftSecond;
    // A draft is represented by the medians of its members' second vectors. The weight classes are
    // left out, as the clustering compares plain values.
    for (const TemplateDraft& d : drafts) {
        std::vector<const std::array<std::uint8_t, kShapeSecondBytes>*> m;
        for (const Sample* s : d.members) m.push_back(&s->second);
        const auto f = makeFeature(m, 1.0);
        std::array<std::uint8_t, kShapeSecondBytes> v{};
        for (std::size_t i = 0; i < kShapeSecondBytes; ++i) v[i] = f[2 * i];
        draftSecond.push_back(v);
    }
    const std::vector<int> subOf = kMedians(draftSecond, kSubGroups);
    const int subCount = *std::max_element(subOf.begin(), subOf.end()) + 1;
    std::vector<std::array<std::uint8_t, kShapeThirdBytes>> subThird(static_cast<std::size_t>(subCount));
    for (int sg = 0; sg < subCount; ++sg) {
        std::vector<const std::array<std::uint8_t, kShapeThirdBytes>*> m;
        // Medians are taken over all the samples of the sub-group and not over its drafts, so a
        // template with many samples pulls harder.
        for (std::size_t d = 0; d < drafts.size(); ++d)
            if (subOf[d] == sg)
                for (const Sample* s : drafts[d].members) m.push_back(&s->third);
        const auto f = makeFeature(m, 1.0);
        for (std::size_t i = 0; i < kShapeThirdBytes; ++i) subThird[static_cast<std::size_t>(sg)][i] = f[2 * i];
    }
    const std::vector<int> groupOf = kMedians(subThird, kGroups);
    const int groupCount = *std::max_element(groupOf.begin(), groupOf.end()) + 1;

    // Assemble in group, sub-group, template order; weights sharpened per level.
    const std::uint8_t* cost = shape.cost.data();
    using Gain = std::array<double, kCharacterVectorBytes>;
    // One factor per template and feature, all 1 at first. The feature builder below reads them
    // through a reference and so follows each refinement.
    std::vector<Gain> gains(drafts.size());
    for (Gain& g : gains) g.fill(1.0);
    auto draftFeature = [&](std::size_t d, double sharpen) {
        std::vector<const std::array<std::uint8_t, kCharacterVectorBytes>*> m;
        for (const Sample* x : drafts[d].members) m.push_back(&x->vector);
        return makeFeature(m, sharpen, &gains[d]);
    };
    auto ownDistances = [&](double sharpen) {
        std::vector<double> all;
        for (std::size_t d = 0; d < drafts.size(); ++d) {
            const auto f = draftFeature(d, sharpen);
            // Every third sample is enough for the median. Starting at index 0 makes even a draft
            // with one member count.
            for (std::size_t i = 0; i < drafts[d].members.size(); i += 3)
                all.push_back(ShapeDistance(cost, static_cast<std::int32_t>(kCharacterVectorBytes), drafts[d].members[i]->vector.data(), f.data()));
        }
        return percentile(all, 0.5);
    };
    // Bisection on a logarithmic scale between 0.05 and 40, with a first try at about 1.41. It
    // relies on distances growing with the sharpening, and it ends on the lower bound, the side
    // that stays within the target.
    auto calibrate = [&] {
        double low = 0.05, high = 40;
        for (int step = 0; step < 20; ++step) {
            const double f = std::sqrt(low * high);
            (ownDistances(f) > kOwnDistanceTarget ? high : low) = f;
        }
        return low;
    };
    double templateSharpen = calibrate();
    // Refinement against the other characters: features in which the samples of other characters that come
    // as near to a template as its own samples differ from it weigh more, features they share with it less.
    std::vector<const Sample*> foreign;
    // A thinned list spanning all characters. Samples that share a template's code or its twin's
    // are passed over when that template is refined.
    for (std::size_t i = 0; i < samples.size(); i += kRefineStride) foreign.push_back(&samples[i]);
    for (int round = 0; round < kRefineRounds; ++round) {
        for (std::size_t d = 0; d < drafts.size(); ++d) {
            const auto f = draftFeature(d, templateSharpen);
            std::vector<double> own;
            Gain spread{};
            for (const Sample* x : drafts[d].members) {
                own.push_back(ShapeDistance(cost, static_cast<std::int32_t>(kCharacterVectorBytes), x->vector.data(), f.data()));
                for (std::size_t k = 0; k < kCharacterVectorBytes; ++k) spread[k] += std::abs(x->vector[k] - f[2 * k]);
            }
            // The reach of the template: nine in ten of its own samples lie within it, and a
            // foreign sample inside it is a likely confusion.
            const double near = percentile(own, kRefineNear);
            Gain away{};
            int confusers = 0;
            for (const Sample* x : foreign) {
                if (x->code == drafts[d].code || x->code == shapeTwin(drafts[d].code)) continue;
                if (ShapeDistance(cost, static_cast<std::int32_t>(kCharacterVectorBytes), x->vector.data(), f.data()) > near) continue;
                ++confusers;
                for (std::size_t k = 0; k < kCharacterVectorBytes; ++k) away[k] += std::abs(x->vector[k] - f[2 * k]);
            }
            // So few confusions say little about single features, so the gains of this template
            // stay as they are.
            if (confusers < kMinConfusers) continue;
            for (std::size_t k = 0; k < kCharacterVectorBytes; ++k) {
                // Foreign samples off by 18 on average against 3 for its own give 18 / 4.5 = 4.
                // The root is 2, which the next line cuts to 1.8.
                const double ratio = (away[k] / confusers) / (spread[k] / static_cast<double>(drafts[d].members.size()) + kMinFeatureSpread);
                // One round changes a gain by a factor between 0.6 and 1.8. After two rounds it
                // lies between 0.36 and 3.24, so the outer limits take effect only if more rounds
                // are added.
                gains[d][k] = std::clamp(gains[d][k] * std::clamp(std::sqrt(ratio), 0.6, 1.8), 0.3, 6.0);
            }
        }
        // The new gains shift all distances, so the common sharpening is found again to bring the
        // median back to its target.
        templateSharpen = calibrate();
    }

    set.groups.clear();
    set.subGroups.clear();
    set.templates.clear();
    // Both lists run parallel to the groups and sub-groups of the set. The sharpening below finds
    // the samples of a record by its index.
    std::vector<std::vector<const Sample*>> groupSamples, subGroupSamples;
    for (int g = 0; g < groupCount; ++g) {
        groupSamples.emplace_back();
        CharacterGroup group;
        // A record names its children by a range that starts at `first` and stops before `end`.
        // The nested loops are needed for this: the sub-groups of a group, and the templates of a
        // sub-group, must lie next to each other.
        group.first = static_cast<std::int32_t>(set.subGroups.size());
        std::vector<const std::array<std::uint8_t, kShapeThirdBytes>*> groupMembers;
        for (int sg = 0; sg < subCount; ++sg) {
            if (groupOf[static_cast<std::size_t>(sg)] != g) continue;
            CharacterSubGroup sub;
            sub.first = static_cast<std::int32_t>(set.templates.size());
            std::vector<const std::array<std::uint8_t, kShapeSecondBytes>*> subMembers;
            std::vector<const Sample*> subSamples;
            for (std::size_t d = 0; d < drafts.size(); ++d) {
                if (subOf[d] != sg) continue;
                const TemplateDraft& draft = drafts[d];
                std::vector<const std::array<std::uint8_t, kCharacterVectorBytes>*> m;
                // Counted by style code, so the array must have a place for the highest code, 11.
                std::array<int, kStyleBits> styleCount{};
                for (const Sample* s : draft.members) {
                    m.push_back(&s->vector);
                    subMembers.push_back(&s->second);
                    subSamples.push_back(s);
                    groupMembers.push_back(&s->third);
                    groupSamples.back().push_back(s);
                    ++styleCount[static_cast<std::size_t>(s->style)];
                }
                CharacterTemplate t;
                t.code = draft.code;
                // Built with the same sharpening and gains as in the refinement. The bias is then
                // measured on exactly this feature and would be out of date if the feature changed
                // afterwards.
                t.feature = makeFeature(m, templateSharpen, &gains[d]);
                t.samples = static_cast<std::int32_t>(draft.members.size());
                std::vector<double> own;
                for (const Sample* s : draft.members)
                    own.push_back(ShapeDistance(cost, static_cast<std::int32_t>(kCharacterVectorBytes), s->vector.data(), t.feature.data()));
                t.bias = static_cast<std::int32_t>(std::lround(percentile(own, kBiasPercentile)));
                // The most frequent style is set whatever its share, so a template has at least
                // one. With 40 members another style needs 6 of them.
                const int most = static_cast<int>(std::max_element(styleCount.begin(), styleCount.end()) - styleCount.begin());
                for (int k = 0; k < kStyleBits; ++k)
                    if (k == most || styleCount[static_cast<std::size_t>(k)] >= kStyleShare * static_cast<double>(draft.members.size()))
                        t.styles |= 1u << k;
                set.templates.push_back(t);
            }
            sub.end = static_cast<std::int32_t>(set.templates.size());
            sub.feature = makeFeature(subMembers, 1.0);
            std::vector<double> d;
            for (const Sample* s : subSamples)
                d.push_back(ShapeDistance(cost, static_cast<std::int32_t>(kShapeSecondBytes), s->second.data(), sub.feature.data()));
            // Takes in 99.5 percent of the sub-group's own samples plus a margin of 40 for glyphs
            // slightly outside the training set.
            sub.threshold = static_cast<std::int32_t>(std::lround(percentile(d, kClusterPercentile))) + kClusterMargin;
            set.subGroups.push_back(sub);
            subGroupSamples.push_back(subSamples);
        }
        group.end = static_cast<std::int32_t>(set.subGroups.size());
        group.feature = makeFeature(groupMembers, 1.0);
        std::vector<double> d;
        for (const auto* m : groupMembers)
            d.push_back(ShapeDistance(cost, static_cast<std::int32_t>(kShapeThirdBytes), m->data(), group.feature.data()));
        group.threshold = static_cast<std::int32_t>(std::lround(percentile(d, kClusterPercentile))) + kClusterMargin;
        set.groups.push_back(group);
    }
    // Group and sub-group weights as sharp as the classifier's windows allow: the sharper, the fewer records
    // it visits; sharpened until the true character drops out of the candidates of more samples.
    auto sharpenClusters = [&](double factor) {
        // The records are rebuilt from their samples for the given factor, so factors don't pile
        // up and an earlier one can be restored by calling this again.
        for (std::size_t g = 0; g < set.groups.size(); ++g) {
            std::vector<const std::array<std::uint8_t, kShapeThirdBytes>*> m;
            for (const Sample* x : groupSamples[g]) m.push_back(&x->third);
            set.groups[g].feature = makeFeature(m, factor);
            std::vector<double> d;
            for (const auto* v : m) d.push_back(ShapeDistance(cost, static_cast<std::int32_t>(kShapeThirdBytes), v->data(), set.groups[g].feature.data()));
            // Heavier weights raise all the distances. The limit has to be measured again with the
            // new feature, or it would shut out the group's own samples.
            set.groups[g].threshold = static_cast<std::int32_t>(std::lround(percentile(d, kClusterPercentile))) + kClusterMargin;
        }
        for (std::size_t sg = 0; sg < set.subGroups.size(); ++sg) {
            std::vector<const std::array<std::uint8_t, kShapeSecondBytes>*> m;
            for (const Sample* x : subGroupSamples[sg]) m.push_back(&x->second);
            set.subGroups[sg].feature = makeFeature(m, factor);
            std::vector<double> d;
            for (const auto* v : m) d.push_back(ShapeDistance(cost, static_cast<std::int32_t>(kShapeSecondBytes), v->data(), set.subGroups[sg].feature.data()));
            set.subGroups[sg].threshold = static_cast<std::int32_t>(std::lround(percentile(d, kClusterPercentile))) + kClusterMargin;
        }
    };
    auto candidateRecall = [&](long& visited) {
        TextRecogniserTables trial;
        // The installation takes its set over, so it gets a copy and the original stays available
        // for the next factor.
        CharacterTableSet copy = set;
        InstallCharacterTables(std::move(copy), trial);
        long found = 0, total = 0;
        visited = 0;
        for (std::size_t i = 0; i < samples.size(); i += kRefineStride) {
            CandidateResult r;
            ClassifyVectors(trial, shape, samples[i].vector.data(), samples[i].second.data(), samples[i].third.data(), r);
            ++total;
            for (std::int32_t c = 0; c < r.count; ++c)
                if (r.candidates[static_cast<std::size_t>(c)].code == samples[i].code) ++found;
        }
        return found / static_cast<double>(std::max(total, 1L));
    };
    long visited = 0;
    // The reference is the recall with groups and sub-groups at sharpening 1, as they were just
    // assembled.
    const double fullRecall = candidateRecall(visited);
    double clusterSharpen = 1.0;
    for (const double factor : kClusterSharpenSteps) {
        sharpenClusters(factor);
        // With a full recall of 0.990 a factor must keep at least 0.986. The first one that fails
        // ends the search, and larger ones aren't tried.
        if (candidateRecall(visited) < fullRecall - kClusterRecallLoss) break;
        clusterSharpen = factor;
    }
    // After a failed step the set still holds the rejected weights, so it is rebuilt with the last
    // factor that passed, or with 1 if none did.
    sharpenClusters(clusterSharpen);

    // The counts are entered once the lists are final. The section size tested below is computed
    // from this header.
    set.header.statsCount = static_cast<std::uint32_t>(set.stats.size());
    set.header.groupCount = static_cast<std::uint32_t>(set.groups.size());
    set.header.subGroupCount = static_cast<std::uint32_t>(set.subGroups.size());
    set.header.templateCount = static_cast<std::uint32_t>(set.templates.size());
    set.model.alphabet = kModelAlphabet;
    // The offsets leave 27 bytes for the first table and 729, or 27 * 27, for the second: one
    // entry per letter class and one per pair of classes. The third follows directly.
    set.model.tableOffset = {static_cast<std::uint32_t>(kCharacterModelBytes), static_cast<std::uint32_t>(kCharacterModelBytes + 27),
                             static_cast<std::uint32_t>(kCharacterModelBytes + 27 + 729)};
    for (int c = 0; c < 256; ++c) {
        const int lower = std::tolower(c);
        // Upper and lower case share a class, from 1 for a to 26 for z, and anything else is class
        // 0. The test for codes below 128 keeps the result independent of the locale.
        set.model.classOf[static_cast<std::size_t>(c)] = (c < 128 && lower >= 'a' && lower <= 'z') ? static_cast<std::uint8_t>(lower - 'a' + 1) : 0;
    }
    // The check returns null for a sound set and otherwise the reason, which is passed on in the
    // error.
    if (const char* why = CheckCharacterTables(set)) {
        result.error = std::string("character tables: ") + why;
        return result;
    }
    if (CharacterSectionSize(set.header) > kCharacterSectionBytes) {
        result.error = "character tables: section 0 overflows";
        return result;
    }

    // Report: recall of the classifier (top candidate and among the candidates) per character, on the
    // training samples and on the held-out font.
    TextRecogniserTables tables;
    CharacterTableSet copy = set;
    InstallCharacterTables(std::move(copy), tables);
    std::array<long, 5> cheap{};  // true cheap, wrong cheap, samples (held-out font), candidates, none
    // The three counters of a character are its samples, those it won as top candidate, and its
    // appearances among the candidates.
    auto evaluate = [&](const std::vector<Sample>& list, std::map<std::uint8_t, std::array<int, 3>>& perCode) {
        for (const Sample& s : list) {
            auto& counts = perCode[s.code];
            ++counts[0];
            CandidateResult r;
            ClassifyVectors(tables, shape, s.vector.data(), s.second.data(), s.third.data(), r);
            if (r.count > 0 && r.candidates[0].code == s.code) ++counts[1];
            bool trueCheap = false, wrongCheap = false;
            for (std::int32_t c = 0; c < r.count; ++c) {
                const Candidate& cand = r.candidates[static_cast<std::size_t>(c)];
                if (cand.code == s.code) ++counts[2];
                const bool isCheap = CandidateCostOf(cand) <= 2700;
                if (cand.code == s.code) trueCheap = trueCheap || isCheap;
                else wrongCheap = wrongCheap || isCheap;
            }
            // The cost figures are collected for the held-out samples alone, so that line of the
            // report says nothing about the training fonts.
            if (s.heldOut) {
                cheap[0] += trueCheap;
                cheap[1] += wrongCheap;
                ++cheap[2];
                cheap[3] += r.count;
                cheap[4] += r.count == 0;
            }
        }
    };
    std::map<std::uint8_t, std::array<int, 3>> trainRecall, heldRecall;
    std::vector<Sample> validation;
    // Recall on the training fonts is taken from every fourth sample. These also shaped the
    // templates, so the held-out figure is the one that shows how the tables do on new fonts.
    for (std::size_t i = 0; i < samples.size(); i += 4) validation.push_back(samples[i]);
    evaluate(validation, trainRecall);
    evaluate(heldSamples, heldRecall);
    auto total = [](const std::map<std::uint8_t, std::array<int, 3>>& m) {
        std::array<int, 3> t{};
        for (const auto& [c, v] : m)
            for (std::size_t i = 0; i < 3; ++i) t[i] += v[i];
        return t;
    };
    // The divisors in the report lines are held at 1 or more, so a list without samples prints
    // zeros instead of dividing by zero.
    const auto tt = total(trainRecall), ht = total(heldRecall);
    std::snprintf(line, sizeof line,
                  "characters\t\t%zu characters, %zu templates (sharpened %.2f), %zu sub-groups, %zu groups (sharpened %.1f); section 0 holds %zu bytes\n",
                  set.stats.size(), set.templates.size(), templateSharpen, set.subGroups.size(), set.groups.size(), clusterSharpen,
                  CharacterSectionSize(set.header) - kCharacterHeaderBytes);
    result.report += line;
    std::snprintf(line, sizeof line,
                  "character samples\t\ttraining %zu of %d drawn glyphs cut cleanly (%d on the final path); held-out font %zu of %d (%d)\n",
                  samples.size(), trainCounts.glyphs, trainCounts.onPath, heldSamples.size(), heldCounts.glyphs, heldCounts.onPath);
    result.report += line;
    std::snprintf(line, sizeof line, "character recall\t\ttraining (every 4th sample) top %.3f, among candidates %.3f; held-out font top %.3f, among candidates %.3f\n",
                  tt[1] / double(std::max(tt[0], 1)), tt[2] / double(std::max(tt[0], 1)), ht[1] / double(std::max(ht[0], 1)),
                  ht[2] / double(std::max(ht[0], 1)));
    result.report += line;
    std::snprintf(line, sizeof line, "character costs\t\theld-out font: true character at cost 300 or less %.3f, another at 300 or less %.3f, %.1f candidates, none %.3f\n",
                  cheap[0] / double(std::max(cheap[2], 1L)), cheap[1] / double(std::max(cheap[2], 1L)), cheap[3] / double(std::max(cheap[2], 1L)), cheap[4] / double(std::max(cheap[2], 1L)));
    result.report += line;
    for (const auto& [code, v] : heldRecall) {
        // A character without a sample in the thinned training list gets a row of zeros here, so
        // its training figure prints as 0.00.
        const auto& tv = trainRecall[code];
        // Codes from 128 up are printed as "?" because a single such byte isn't valid text in
        // UTF-8 output. The number in front still identifies the character.
        std::snprintf(line, sizeof line, "held-out recall\t%d\t'%c': %d samples, top %.2f, among candidates %.2f (training top %.2f)\n", code,
                      code < 128 ? static_cast<char>(code) : '?', v[0], v[1] / double(std::max(v[0], 1)), v[2] / double(std::max(v[0], 1)),
                      tv[1] / double(std::max(tv[0], 1)));
        result.report += line;
    }
    return result;
}

}  // namespace patterns
