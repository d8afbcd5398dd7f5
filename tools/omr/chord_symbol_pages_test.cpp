// Chord symbols as lead sheets print them, above staves of quarter notes drawn in the music font, read back
// through the program's preparation, the recognition engine and the page-to-score builder's chord grammar:
// each comes back with its printed text in its own measure, at several page sizes and on ink as a scan shows it.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/frontend/recognition_result.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "platform/gdi/qt_font_engine.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/pattern_file.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;
using recognition::testing::TextPiece;

constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA;  // TessarinC
constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126;
// A serif face the character tables were not made from, of the kind lead sheets print chord symbols in.
constexpr const char* kSerif = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
// A sans face, as song books print chord names over the voice.
constexpr const char* kSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
// A second serif face, whose m the reader may take for an r and an n set close.
constexpr const char* kSecondSerif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
// Its bold face, as rehearsal marks print their letters, a little larger than the chord symbols.
constexpr const char* kSerifBold = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf";
constexpr double kMarkShare = 1.2;
constexpr double kEm = 36;            // pixels to the em at size 1: capitals a little over a staff space high
constexpr double kBassShare = 0.8;    // a slash chord's bass is printed at this share of the size
constexpr double kBassDrop = 0.25;    // and this share of the em lower
constexpr int kPageWidth = 2480;      // A4 at 300 dpi
constexpr int kStaves = 3;            // per page
constexpr int kMeasures = 5;          // per staff
constexpr double kFirstStaff = recognition::testing::kStaffTop, kStaffStep = 330;
constexpr double kMeasureLeft = 200;  // where the measures are counted from, right of the clef

struct ChordCase {
    const char* printed;            // the expected text: root, accidental as # or b, suffix, "/" bass
    std::vector<TextPiece> symbol;  // what is drawn before the slash
    std::vector<TextPiece> bass;    // after the slash, smaller and lower; empty: no slash
};

TextPiece t(const char32_t* text) { return TextPiece{text, 0}; }
TextPiece sharp() { return TextPiece{U"", kSharp}; }
TextPiece flat() { return TextPiece{U"", kFlat}; }

// The suffixes of the builder's tables as lead sheets print them, with sharps and flats in root and bass.
const std::vector<ChordCase>& chordCases() {
    static const std::vector<ChordCase> cases = {
        {"C", {t(U"C")}, {}},
        {"F#", {t(U"F"), sharp()}, {}},
        {"Bb", {t(U"B"), flat()}, {}},
        {"Dm", {t(U"Dm")}, {}},
        {"Ebm", {t(U"E"), flat(), t(U"m")}, {}},
        {"G7", {t(U"G7")}, {}},
        {"C6", {t(U"C6")}, {}},
        {"Am6", {t(U"Am6")}, {}},
        {"Dm7", {t(U"Dm7")}, {}},
        {"C#m7", {t(U"C"), sharp(), t(U"m7")}, {}},
        {"Fmaj7", {t(U"Fmaj7")}, {}},
        {"EbMaj7", {t(U"E"), flat(), t(U"Maj7")}, {}},
        {"D9", {t(U"D9")}, {}},
        {"G7b9", {t(U"G7"), flat(), t(U"9")}, {}},
        {"C7#5", {t(U"C7"), sharp(), t(U"5")}, {}},
        {"Bm7b5", {t(U"Bm7"), flat(), t(U"5")}, {}},
        {"Cdim", {t(U"Cdim")}, {}},
        {"Bdim7", {t(U"Bdim7")}, {}},
        {"Caug", {t(U"Caug")}, {}},
        {"G+", {t(U"G+")}, {}},
        {"Dsus4", {t(U"Dsus4")}, {}},
        {"Cadd9", {t(U"Cadd9")}, {}},
        {"E7sus4", {t(U"E7sus4")}, {}},
        {"C/E", {t(U"C/")}, {t(U"E")}},
        {"D/F#", {t(U"D/")}, {t(U"F"), sharp()}},
        {"Ab/Eb", {t(U"A"), flat(), t(U"/")}, {t(U"E"), flat()}},
        {"Am7/G", {t(U"Am7/")}, {t(U"G")}},
        {"Em/B", {t(U"Em/")}, {t(U"B")}},
        {"Cm6", {t(U"Cm6")}, {}},
        {"Am7b5", {t(U"Am7"), flat(), t(U"5")}, {}},
        {"D+", {t(U"D+")}, {}},
        {"DMaj7", {t(U"DMaj7")}, {}},
        {"D7", {t(U"D7")}, {}},
        {"Ddim", {t(U"Ddim")}, {}},
        {"A7", {t(U"A7")}, {}},
        {"G/B", {t(U"G/")}, {t(U"B")}},
        {"D", {t(U"D")}, {}},
        {"Db9", {t(U"D"), flat(), t(U"9")}, {}},
        {"Gm7", {t(U"Gm7")}, {}},
        // Altered and added tones in brackets after the suffix.
        {"Db9(#11)", {t(U"D"), flat(), t(U"9("), sharp(), t(U"11)")}, {}},
        {"Fmaj7(#11)", {t(U"Fmaj7("), sharp(), t(U"11)")}, {}},
        {"A7(b13)", {t(U"A7("), flat(), t(U"13)")}, {}},
        // A sharpened or flattened root with a suffix word.
        {"C#dim", {t(U"C"), sharp(), t(U"dim")}, {}},
        {"Ebsus4", {t(U"E"), flat(), t(U"sus4")}, {}},
        {"F#dim", {t(U"F"), sharp(), t(U"dim")}, {}},
    };
    return cases;
}

struct Ink {
    const char* name;
    double outline;  // pixels of thickening
    int blur;        // roughen radius, 0 none
    int noise;       // roughen noise, grey levels
    double turn;     // degrees the page lies turned
};

constexpr Ink kClean{"clean", 0, 0, 0, 0};
constexpr Ink kThickened{"thickened", 1.6, 0, 0, 0};
constexpr Ink kScanned{"scanned", 0.6, 1, 40, 1.2};

using Placed = std::tuple<int, int, std::string>;  // system, measure, text

const ChordCase* chordCase(const std::string& printed) {
    for (const ChordCase& c : chordCases())
        if (printed == c.printed) return &c;
    return nullptr;
}

constexpr double kMeasureWidth = (kPageWidth - 40 - kMeasureLeft) / kMeasures;
double staffTop(int staff, double step = kStaffStep) {
    return kFirstStaff + staff * step;
}
double measureLeft(int measure) {
    return kMeasureLeft + measure * kMeasureWidth;
}
// Where the chord symbols over a staff stand.
double symbolBaseline(int staff) {
    return staffTop(staff) - 1.8 * kSpacing;
}

// Draws `staves` staves, `step` apart, of kMeasures measures of quarter notes, high in the staff with their stems
// down, clear of the symbols above.
void drawMeasures(MusicPage& page, int staves = kStaves, double step = kStaffStep) {
    for (int s = 0; s < staves; ++s) {
        const double top = staffTop(s, step);
        if (s > 0) page.staff(top);
        page.glyph(kTrebleClef, 60, rowIn(top, 0), MusicPage::Centre);
        for (int m = 1; m <= kMeasures; ++m) page.rect(measureLeft(m) - 3, top - 1, 3, 4 * kSpacing + 2);
        for (int m = 0; m < kMeasures; ++m)
            for (int k = 0; k < 4; ++k) {
                const int position = (m + k) % 3 - 1;
                const QRectF head = page.glyph(kFilledHead, measureLeft(m) + 40 + k * kMeasureWidth / 4,
                                               rowIn(top, position), MusicPage::Centre);
                page.rect(head.left(), rowIn(top, position), 2, 3.5 * kSpacing);
            }
    }
}

// Draws the measures and the symbols, one over the first note of each measure in order; returns what each of
// those measures should read.
std::vector<Placed> drawLeadSheet(MusicPage& page, const std::vector<std::string>& symbols, const Ink& ink) {
    drawMeasures(page);
    std::vector<Placed> want;
    for (int s = 0; s < kStaves; ++s)
        for (int m = 0; m < kMeasures; ++m) {
            const std::size_t index = static_cast<std::size_t>(s * kMeasures + m);
            if (index >= symbols.size()) continue;
            const ChordCase* c = chordCase(symbols[index]);
            if (c == nullptr) continue;
            const QRectF box = page.text(c->symbol, kSerif, kEm, measureLeft(m) + 40, symbolBaseline(s), ink.outline);
            if (!c->bass.empty())
                page.text(c->bass, kSerif, kEm * kBassShare, box.right() + 0.04 * kEm,
                          symbolBaseline(s) + kBassDrop * kEm, ink.outline);
            want.emplace_back(s, m, c->printed);
        }
    return want;
}

// The chord symbols of the built page: system (block), measure in the system, text.
std::vector<Placed> builtChords(CKvDoc& doc, int pageIndex) {
    std::vector<Placed> out;
    tools::testing::forEachSystemMeasure(doc, pageIndex, [&](short b, short, int k, CKvMeas& meas) {
        for (short i = 0; i < meas.GetMsgNum(); ++i)
            if (const CKvMsg* m = meas.GetMsg(i); m && m->m_nKind == MsgKind::ChordSymbol)
                out.emplace_back(b, k, partivona::tools::ChordSymbolText(static_cast<const CChordSymbol&>(*m)));
    });
    return out;
}

std::string listed(const std::vector<Placed>& items) {
    std::string s;
    for (const auto& [system, measure, text] : items)
        s += " " + std::to_string(system) + ":" + std::to_string(measure) + ":" + text;
    return s;
}

std::vector<std::string> allSymbols() {
    std::vector<std::string> names;
    for (const ChordCase& c : chordCases()) names.push_back(c.printed);
    return names;
}

// Pages of the whole table at a size (the page resampled, as a scan at another resolution) on an ink; a row
// names the symbols that must read back there. On thickened ink letters run together and on a scanned page
// (blurred, speckled, turned) hairlines break, and not every symbol reads. Among the rows' symbols: a letter
// the reader took in with its other piece (an "s" resampled in two) counted once, the dot of an i or j read
// apart from its stem, a capital C read as a small c, an m whose strokes read as "in" or "ni", specks read as
// marks inside a name, a letter the word's hard search read as two ("Dns" for Dm, "Ani" for Am) where its
// first decoding read it whole.
// Pages drawn in the music font and a serif face, read through the program's road (the page image read from a
// file, recognised and built into a score) and the chord symbols of the built score listed. The application
// outlives the render services' fonts, and both end with the test.
class ChordSymbolPages : public tools::testing::DrawnPageRoad<::testing::Test> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(kSerif)) << kSerif << " is not installed";
        DrawnPageRoad::SetUp();
    }
    // Saves the page as `file` (also under $CHORD_SHOTS when set), reads it back and lists the built chord
    // symbols in `got`.
    void readBack(const MusicPage& page, const QString& file, std::vector<Placed>& got) {
        readPage(page, file, "CHORD_SHOTS", [&](CKvDoc& doc, int last) { got = builtChords(doc, last); });
    }
};

TEST_F(ChordSymbolPages, LeadSheetSymbolsReadBackAsPrinted) {
    struct Row {
        double size;
        Ink ink;
        std::vector<std::string> symbols;
    };
    const Row rows[] = {
        {1.0, kClean, allSymbols()},
        {0.8, kClean, allSymbols()},
        {1.2, kClean, {"C",    "F#",    "Bb",       "Dm",         "Ebm",    "G7",   "C6",    "Am6",   "Dm7",
                       "C#m7", "Fmaj7", "EbMaj7",   "D9",         "G7b9",   "C7#5", "Bm7b5", "Cdim",  "Bdim7",
                       "Caug", "G+",    "Dsus4",    "Cadd9",      "E7sus4", "C/E",  "D/F#",  "Ab/Eb", "Am7/G",
                       "Cm6",  "Am7b5", "D+",       "DMaj7",      "D7",     "Ddim", "A7",    "G/B",   "D",
                       "Db9",  "Gm7",   "Db9(#11)", "Fmaj7(#11)", "A7(b13)"}},
        {1.0, kThickened, {"C",     "F#",    "Bb",     "Dm",  "Ebm",  "G7",    "C6",    "Am6",   "Dm7",
                           "C#m7",  "Fmaj7", "EbMaj7", "D9",  "G7b9", "C7#5",  "Bm7b5", "Caug",  "G+",
                           "Dsus4", "Cadd9", "E7sus4", "C/E", "D/F#", "Am7/G", "Cm6",   "Am7b5", "D+",
                           "DMaj7", "D7",    "A7",     "G/B", "D",    "Db9",   "Gm7"}},
        {0.8, kThickened, {"C",      "Bb",    "Dm",   "G7",   "C6", "Am6",   "Dm7",    "Fmaj7",
                           "EbMaj7", "D9",    "G7b9", "Caug", "G+", "Cadd9", "E7sus4", "Cm6",
                           "D+",     "DMaj7", "D7",   "A7",   "D",  "Db9",   "Gm7"}},
        {1.2, kThickened, {"C",     "F#",    "Bb",     "Dm",     "G7",   "C6",   "Am6",   "Dm7",
                           "C#m7",  "Fmaj7", "EbMaj7", "D9",     "G7b9", "C7#5", "Bm7b5", "Caug",
                           "G+",    "Dsus4", "Cadd9",  "E7sus4", "C/E",  "Cm6",  "Am7b5", "D+",
                           "DMaj7", "D7",    "A7",     "G/B",    "D",    "Db9",  "Gm7"}},
        {1.0, kScanned, {"C",     "F#",    "Bb",     "Dm",    "Ebm",    "G7",    "C6",    "Am6",   "Dm7",
                         "C#m7",  "Fmaj7", "EbMaj7", "D9",    "G7b9",   "C7#5",  "Bm7b5", "Cdim",  "Bdim7",
                         "Caug",  "G+",    "Dsus4",  "Cadd9", "E7sus4", "Am7/G", "Cm6",   "Am7b5", "D+",
                         "DMaj7", "D7",    "Ddim",   "A7",    "G/B",    "D",     "Db9",   "Gm7"}},
        {0.8, kScanned, {"C",      "Bb",    "Dm",     "G7",    "C6",    "Am6",   "Dm7",   "Fmaj7",
                         "EbMaj7", "G7b9",  "C7#5",   "Bm7b5", "Cdim",  "Bdim7", "Caug",  "G+",
                         "Dsus4",  "Cadd9", "E7sus4", "C/E",   "Am7/G", "Cm6",   "Am7b5", "D+",
                         "DMaj7",  "D7",    "Ddim",   "A7",    "G/B",   "D",     "Gm7"}},
        {1.2, kScanned, {"C",    "F#",    "Bb",   "Dm",    "G7",   "C6",   "Am6",   "Dm7",   "C#m7",   "Fmaj7", "D9",
                         "G7b9", "Bm7b5", "Cdim", "Bdim7", "Caug", "G+",   "Dsus4", "Cadd9", "E7sus4", "C/E",   "Am7/G",
                         "Cm6",  "Am7b5", "D+",   "DMaj7", "D7",   "Ddim", "A7",    "G/B",   "D",      "Db9",   "Gm7"}},
    };
    constexpr std::size_t kPerPage = kStaves * kMeasures;
    const std::vector<std::string> all = allSymbols();
    for (const Row& row : rows) {
        for (const std::string& symbol : row.symbols) ASSERT_NE(chordCase(symbol), nullptr) << symbol;
        for (std::size_t first = 0; first < all.size(); first += kPerPage) {
            const std::size_t end = std::min(first + kPerPage, all.size());
            const std::vector<std::string> symbols(all.begin() + static_cast<std::ptrdiff_t>(first),
                                                   all.begin() + static_cast<std::ptrdiff_t>(end));
            SCOPED_TRACE(std::string(row.ink.name) + " at " + std::to_string(row.size) + " from " + symbols.front());
            MusicPage page(static_cast<int>(kFirstStaff + kStaves * kStaffStep), kPageWidth);
            ASSERT_TRUE(page.valid());
            const std::vector<Placed> drawn = drawLeadSheet(page, symbols, row.ink);
            ASSERT_EQ(drawn.size(), symbols.size());
            std::vector<Placed> want;
            for (const Placed& p : drawn)
                if (std::find(row.symbols.begin(), row.symbols.end(), std::get<2>(p)) != row.symbols.end())
                    want.push_back(p);
            if (row.ink.turn != 0) page.rotate(row.ink.turn);
            if (row.ink.blur > 0) page.roughen(row.ink.blur, row.ink.noise, static_cast<unsigned>(first + 1));
            page.rescale(row.size);
            std::vector<Placed> read;
            ASSERT_NO_FATAL_FAILURE(
                readBack(page, QString("chords-%1-%2-%3.png").arg(row.ink.name).arg(row.size).arg(first), read));
            // What the measures of the row's symbols read.
            std::vector<Placed> got;
            for (const Placed& p : read)
                if (std::any_of(want.begin(), want.end(), [&](const Placed& w) {
                        return std::get<0>(w) == std::get<0>(p) && std::get<1>(w) == std::get<1>(p);
                    }))
                    got.push_back(p);
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << "read" << listed(got) << "\nprinted" << listed(want);
        }
    }
}

// Systems set close together: the chord names over a staff stand in the gap under the staff before it, nearer
// that staff's bottom line than their own staff's top line by their centres, and yet nearer their own staff by
// the gaps between the names' ink and each staff's lines. They read in the measures of the staff below them, in
// a serif face and in a larger sans face as song books print names over the voice, at several sizes and on a
// scanned page.
TEST_F(ChordSymbolPages, NamesBetweenCloseSystemsGoWithTheStaffBelow) {
    struct Row {
        const char* font;
        double em;        // pixels to the em at size 1
        double gap;       // spacings between a staff's bottom line and the next staff's top line
        double baseline;  // spacings from the names' base line down to their staff's top line
        double size;
        Ink ink;
    };
    const Row rows[] = {
        {kSerif, kEm, 7, 2.5, 1.0, kClean},        {kSerif, kEm, 7, 2.5, 0.8, kClean},
        {kSerif, kEm, 7, 2.5, 1.0, kScanned},
        {kSans, 1.6 * kEm, 8, 2.5, 1.0, kClean},   {kSans, 1.6 * kEm, 8, 2.5, 0.8, kClean},
        {kSans, 1.6 * kEm, 8, 2.5, 1.2, kClean},   {kSans, 1.6 * kEm, 8, 2.5, 1.0, kScanned},
        {kSans, 1.6 * kEm, 8, 2.5, 0.8, kScanned}, {kSans, 1.6 * kEm, 8, 2.5, 1.2, kScanned},
    };
    constexpr int kCloseStaves = 4;
    // A song's names: plain, minor and seventh chords, sharp and flat roots.
    const ChordCase names[kCloseStaves][kMeasures] = {
        {{"G", {t(U"G")}, {}}, {"Em", {t(U"Em")}, {}}, {"C", {t(U"C")}, {}}, {"D7", {t(U"D7")}, {}}, {"G", {t(U"G")}, {}}},
        {{"Bm", {t(U"Bm")}, {}}, {"C", {t(U"C")}, {}}, {"D", {t(U"D")}, {}}, {"Em", {t(U"Em")}, {}}, {"C", {t(U"C")}, {}}},
        {{"E7", {t(U"E7")}, {}}, {"Am", {t(U"Am")}, {}}, {"G", {t(U"G")}, {}}, {"C", {t(U"C")}, {}}, {"D7", {t(U"D7")}, {}}},
        {{"F#", {t(U"F"), sharp()}, {}}, {"Bb", {t(U"B"), flat()}, {}}, {"Dm", {t(U"Dm")}, {}}, {"A7", {t(U"A7")}, {}},
         {"Gm7", {t(U"Gm7")}, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.font == kSans ? "sans" : "serif") + " " + row.ink.name + " at " +
                     std::to_string(row.size));
        const double step = (4 + row.gap) * kSpacing;
        MusicPage page(static_cast<int>(staffTop(kCloseStaves, step) + 100), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawMeasures(page, kCloseStaves, step);
        std::vector<Placed> want;
        for (int s = 0; s < kCloseStaves; ++s)
            for (int m = 0; m < kMeasures; ++m) {
                const ChordCase* c = &names[s][m];
                const double baseline = staffTop(s, step) - row.baseline * kSpacing;
                const QRectF box = page.text(c->symbol, row.font, row.em, measureLeft(m) + 40, baseline, row.ink.outline);
                if (!c->bass.empty())
                    page.text(c->bass, row.font, row.em * kBassShare, box.right() + 0.04 * row.em,
                              baseline + kBassDrop * row.em, row.ink.outline);
                want.emplace_back(s, m, c->printed);
            }
        if (row.ink.turn != 0) page.rotate(row.ink.turn);
        if (row.ink.blur > 0) page.roughen(row.ink.blur, row.ink.noise, 11);
        page.rescale(row.size);
        std::vector<Placed> got;
        ASSERT_NO_FATAL_FAILURE(readBack(page,
                                         QString("close-%1-%2-%3.png")
                                             .arg(row.font == kSans ? "sans" : "serif")
                                             .arg(row.ink.name)
                                             .arg(row.size),
                                         got));
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "read" << listed(got) << "\nprinted" << listed(want);
    }
}

// Minor names in a second serif face, over a song's staves at several sizes, clean and scanned: however the
// reader splits the m of a name (into an r and an n), the name reads as printed.
TEST_F(ChordSymbolPages, MinorNamesReadInASecondSerifFace) {
    ASSERT_TRUE(QFileInfo::exists(kSecondSerif)) << kSecondSerif << " is not installed";
    struct Row {
        double em;
        double size;
        Ink ink;
    };
    const Row rows[] = {
        {1.15 * kEm, 1.0, kClean},     {1.15 * kEm, 0.9, kClean},   {1.15 * kEm, 0.8, kClean},
        {1.15 * kEm, 1.2, kClean},     {1.0 * kEm, 1.0, kClean},    {1.3 * kEm, 1.0, kClean},
        {1.15 * kEm, 1.1, kClean},     {1.15 * kEm, 1.3, kClean},   {1.0 * kEm, 1.2, kClean},
        {1.3 * kEm, 1.2, kClean},      {1.0 * kEm, 1.4, kClean},    {1.15 * kEm, 1.0, kThickened},
        {1.15 * kEm, 1.2, kThickened}, {1.15 * kEm, 0.9, kScanned}, {1.15 * kEm, 1.2, kScanned},
    };
    const ChordCase names[kStaves][kMeasures] = {
        {{"Am7", {t(U"Am7")}, {}},
         {"Em", {t(U"Em")}, {}},
         {"Dm7", {t(U"Dm7")}, {}},
         {"Bm", {t(U"Bm")}, {}},
         {"Am", {t(U"Am")}, {}}},
        {{"Cm6", {t(U"Cm6")}, {}},
         {"Gm7", {t(U"Gm7")}, {}},
         {"Fm7", {t(U"Fm7")}, {}},
         {"Em7", {t(U"Em7")}, {}},
         {"Dm", {t(U"Dm")}, {}}},
        {{"Bm7", {t(U"Bm7")}, {}},
         {"Am6", {t(U"Am6")}, {}},
         {"Gm", {t(U"Gm")}, {}},
         {"Cm7", {t(U"Cm7")}, {}},
         {"Fm", {t(U"Fm")}, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.ink.name) + " at " + std::to_string(row.size) + ", em " + std::to_string(row.em));
        MusicPage page(static_cast<int>(kFirstStaff + kStaves * kStaffStep), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawMeasures(page);
        std::vector<Placed> want;
        for (int s = 0; s < kStaves; ++s)
            for (int m = 0; m < kMeasures; ++m) {
                page.text(names[s][m].symbol, kSecondSerif, row.em, measureLeft(m) + 40, symbolBaseline(s),
                          row.ink.outline);
                want.emplace_back(s, m, names[s][m].printed);
            }
        if (row.ink.turn != 0) page.rotate(row.ink.turn);
        if (row.ink.blur > 0) page.roughen(row.ink.blur, row.ink.noise, 5);
        page.rescale(row.size);
        std::vector<Placed> got;
        ASSERT_NO_FATAL_FAILURE(
            readBack(page, QString("minor-%1-%2-%3.png").arg(row.ink.name).arg(row.size).arg(row.em), got));
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "read" << listed(got) << "\nprinted" << listed(want);
    }
}

// A segno or a coda sign printed close before a chord name, taller than the name's capitals and centred on them,
// as lead sheets mark where a repeat goes back to. The sign is read in the name's word, as a letter or as marks;
// the name after it still reads, and so do the names over the other measures, on a small page and on a scanned one.
// A rehearsal letter in a frame over a bar line at the names' height is no name: its frame reaches over and under
// the letter as a sign does, but around it.
TEST_F(ChordSymbolPages, ANameAfterASegnoOrCodaSignReads) {
    ASSERT_TRUE(QFileInfo::exists(kSerifBold)) << kSerifBold << " is not installed";
    constexpr char32_t kSegno = 0x18E, kCoda = 0x18B;  // TessarinC
    constexpr char32_t kFramed = 0;                    // no sign: a framed rehearsal letter over the bar line
    constexpr double kFrameMargin = 0.25;              // capitals between the letter and its frame
    constexpr double kFrameLine = 2.5;                 // pixels
    constexpr double kSignShare = 1.5;                 // the sign's height against the capitals'
    constexpr double kSignGap = 0.1;                   // ems between the sign and the name
    struct Row {
        char32_t sign;
        double size;
        Ink ink;
    };
    const Row rows[] = {
        {kSegno, 0.8, kClean},  {kSegno, 1.0, kScanned}, {kCoda, 0.8, kClean},     {kCoda, 1.0, kScanned},
        {kFramed, 1.0, kClean}, {kFramed, 0.8, kClean},  {kFramed, 1.0, kScanned},
    };
    const auto signName = [&](char32_t sign) {
        return std::string(sign == kSegno ? "segno" : sign == kCoda ? "coda" : "framed");
    };
    // A song's names; a sign before the names of the second measure of each staff.
    const char* const chords[kStaves][kMeasures] = {
        {"C", "Dm", "Am6", "D7", "A7"}, {"D", "Gm7", "G7", "C6", "A7"}, {"Fmaj7", "Bb", "Dm7", "F#", "Gm7"}};
    constexpr int kSignedMeasure = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(signName(row.sign) + " " + row.ink.name + " at " + std::to_string(row.size));
        MusicPage trial;
        const double capital = trial.text({t(U"E")}, kSerif, kEm, 0, 100).height();
        const double glyphHeight = row.sign == kFramed ? capital : trial.glyph(row.sign, 0, 100).height();
        MusicPage page(static_cast<int>(kFirstStaff + kStaves * kStaffStep), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawMeasures(page);
        std::vector<Placed> want;
        for (int s = 0; s < kStaves; ++s)
            for (int m = 0; m < kMeasures; ++m) {
                if (m == kSignedMeasure && row.sign == kFramed) {
                    // A bold capital in a frame where the measure's name would stand, and no name.
                    const std::vector<TextPiece> letter = {t(U"C")};
                    const QRectF drawn = page.text(letter, kSerifBold, kEm * kMarkShare, measureLeft(m) + 40,
                                                   symbolBaseline(s), row.ink.outline);
                    const double margin = kFrameMargin * drawn.height();
                    const QRectF frame = drawn.adjusted(-margin, -margin, margin, margin);
                    page.rect(frame.left(), frame.top(), frame.width(), kFrameLine);
                    page.rect(frame.left(), frame.bottom() - kFrameLine, frame.width(), kFrameLine);
                    page.rect(frame.left(), frame.top(), kFrameLine, frame.height());
                    page.rect(frame.right() - kFrameLine, frame.top(), kFrameLine, frame.height());
                    continue;
                }
                const ChordCase* c = chordCase(chords[s][m]);
                ASSERT_NE(c, nullptr) << chords[s][m];
                const double x = measureLeft(m) + 40;
                const QRectF name = page.text(c->symbol, kSerif, kEm, x, symbolBaseline(s), row.ink.outline);
                if (!c->bass.empty())
                    page.text(c->bass, kSerif, kEm * kBassShare, name.right() + 0.04 * kEm,
                              symbolBaseline(s) + kBassDrop * kEm, row.ink.outline);
                if (m == kSignedMeasure) {
                    // The sign's right edge a small gap before the name, its middle on the capitals' middle.
                    MusicPage measure;
                    const double size = kSignShare * capital / glyphHeight;
                    const double width = measure.glyph(row.sign, 0, 100, MusicPage::Top, size).width();
                    page.glyph(row.sign, name.left() - kSignGap * kEm - width, name.center().y(), MusicPage::Centre,
                               size, row.ink.outline);
                }
                want.emplace_back(s, m, c->printed);
            }
        if (row.ink.turn != 0) page.rotate(row.ink.turn);
        if (row.ink.blur > 0) page.roughen(row.ink.blur, row.ink.noise, 13);
        page.rescale(row.size);
        std::vector<Placed> got;
        ASSERT_NO_FATAL_FAILURE(readBack(page,
                                         QString("sign-%1-%2-%3.png")
                                             .arg(QString::fromStdString(signName(row.sign)))
                                             .arg(row.ink.name)
                                             .arg(row.size),
                                         got));
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "read" << listed(got) << "\nprinted" << listed(want);
    }
}

// Rehearsal marks: a bold capital centred over a bar line, at the chord symbols' height or above them. They are
// no chord symbols; the chord symbols over the first notes of other measures, capitals alone among them, still
// read, at several sizes and on a scanned page.
TEST_F(ChordSymbolPages, CapitalsCentredOverBarLinesAreNoChordSymbols) {
    ASSERT_TRUE(QFileInfo::exists(kSerifBold)) << kSerifBold << " is not installed";
    struct Row {
        double size;
        Ink ink;
        double markRaise;  // spacings between the chord symbols' base line and the marks'
    };
    const Row rows[] = {
        {1.0, kClean, 0}, {1.0, kClean, 1.6}, {0.8, kClean, 0}, {1.2, kClean, 1.6}, {1.0, kScanned, 0},
    };
    // Chord symbols over the first notes of measures 0, 2 and 4 of each staff; marks over the bar lines that
    // open measures 1 and 3.
    const char* const chords[] = {"C", "G7", "D", "Bb", "Dm", "A7", "C", "D7", "Gm7"};
    const char32_t* const marks[] = {U"A", U"B", U"C", U"D", U"E", U"F"};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.ink.name) + " at " + std::to_string(row.size) + " raised " +
                     std::to_string(row.markRaise));
        MusicPage page(static_cast<int>(kFirstStaff + kStaves * kStaffStep), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawMeasures(page);
        std::vector<Placed> want;
        int chord = 0, mark = 0;
        for (int s = 0; s < kStaves; ++s)
            for (int m = 0; m < kMeasures; ++m) {
                if (m % 2 == 0) {
                    const ChordCase* c = chordCase(chords[chord++]);
                    ASSERT_NE(c, nullptr);
                    page.text(c->symbol, kSerif, kEm, measureLeft(m) + 40, symbolBaseline(s), row.ink.outline);
                    want.emplace_back(s, m, c->printed);
                } else {
                    // The mark's width from a trial drawing on a page of its own, then centred on the bar line.
                    MusicPage trial;
                    const std::vector<TextPiece> letter = {TextPiece{marks[mark++], 0}};
                    const QRectF box = trial.text(letter, kSerifBold, kEm * kMarkShare, 0, 100, row.ink.outline);
                    const double bar = measureLeft(m) - 1.5;
                    page.text(letter, kSerifBold, kEm * kMarkShare, bar - box.width() / 2 - box.left(),
                              symbolBaseline(s) - row.markRaise * kSpacing, row.ink.outline);
                }
            }
        if (row.ink.turn != 0) page.rotate(row.ink.turn);
        if (row.ink.blur > 0) page.roughen(row.ink.blur, row.ink.noise, 7);
        page.rescale(row.size);
        std::vector<Placed> got;
        ASSERT_NO_FATAL_FAILURE(
            readBack(page, QString("marks-%1-%2-%3.png").arg(row.ink.name).arg(row.size).arg(row.markRaise), got));
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "read" << listed(got) << "\nprinted" << listed(want);
    }
}

// A title set close over the first staff, a capital among its words ("in D Flat", "in C Minor", a key at the
// title's end): the capital is a word of the title, no chord symbol. The chord symbols over the staves, capitals
// alone among them, still read, at several sizes and on a scanned page.
TEST_F(ChordSymbolPages, ACapitalAmongATitlesWordsIsNoChordSymbol) {
    ASSERT_TRUE(QFileInfo::exists(kSerifBold)) << kSerifBold << " is not installed";
    struct Row {
        const char32_t* title;
        double size;
        Ink ink;
    };
    const Row rows[] = {
        {U"Chorale in D Flat", 1.0, kClean},    {U"Chorale in D Flat", 0.8, kClean},
        {U"Chorale in D Flat", 1.2, kClean},    {U"Chorale in D Flat", 1.0, kScanned},
        {U"Invention in C Minor", 1.0, kClean}, {U"Invention in C Minor", 1.0, kScanned},
        {U"Little Waltz in F", 1.0, kClean},    {U"Little Waltz in F", 1.0, kScanned},
    };
    constexpr double kTitleShare = 1.5;  // the title's em against the chord symbols'
    constexpr double kTitleRaise = 4.5;  // spacings from the title's base line down to the first staff
    const char* const chords[] = {"C", "G7", "D", "Bb", "Dm", "A7", "C", "D7", "Gm7"};
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUcs4(row.title).toStdString() + " " + row.ink.name + " at " +
                     std::to_string(row.size));
        MusicPage page(static_cast<int>(kFirstStaff + kStaves * kStaffStep), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawMeasures(page);
        const std::vector<TextPiece> title = {TextPiece{row.title, 0}};
        MusicPage trial;
        const QRectF box = trial.text(title, kSerifBold, kEm * kTitleShare, 0, 100, row.ink.outline);
        page.text(title, kSerifBold, kEm * kTitleShare, (kPageWidth - box.width()) / 2 - box.left(),
                  staffTop(0) - kTitleRaise * kSpacing, row.ink.outline);
        std::vector<Placed> want;
        int chord = 0;
        for (int s = 0; s < kStaves; ++s)
            for (int m = 0; m < kMeasures; m += 2) {
                const ChordCase* c = chordCase(chords[chord++]);
                ASSERT_NE(c, nullptr);
                page.text(c->symbol, kSerif, kEm, measureLeft(m) + 40, symbolBaseline(s), row.ink.outline);
                want.emplace_back(s, m, c->printed);
            }
        if (row.ink.turn != 0) page.rotate(row.ink.turn);
        if (row.ink.blur > 0) page.roughen(row.ink.blur, row.ink.noise, 5);
        page.rescale(row.size);
        std::vector<Placed> got;
        ASSERT_NO_FATAL_FAILURE(readBack(
            page,
            QString("title-%1-%2-%3.png").arg(QString::fromUcs4(row.title).left(5)).arg(row.ink.name).arg(row.size),
            got));
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "read" << listed(got) << "\nprinted" << listed(want);
    }
}

}  // namespace
