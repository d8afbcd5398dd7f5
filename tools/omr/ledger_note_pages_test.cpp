// Quarters standing clear of the staff on a ledger line, their stems up into the blank space beyond it, as a
// tenor's notes stand above a bass staff: a head with its stem and the ledger line through it is a glyph like a
// letter to the text reader. Pages drawn in the music font are read through the program's preparation, the
// recognition engine and the page-to-score builder: every such quarter is read as a note.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/page_fit.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_records.h"
#include "platform/core/codepage.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::kStaffTop;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;
using recognition::testing::rowOf;
using recognition::testing::TextPiece;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126, kDot = 0x14E;
constexpr const char* kSerif = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr int kPageHeight = 3508;

// The keys of the notes of the first measure of the built page, in the order of their onsets.
std::vector<int> firstMeasure(CKvDoc& doc, int pageIndex) {
    std::vector<std::pair<long, int>> notes;
    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, 0);
    auto visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note) notes.emplace_back(static_cast<long>(m.m_wStartTime), m.GetMidiKey());
        if (m.m_nKind == MsgKind::Chord)
            for (short c = 0; c < m.GetMsgNum(); ++c)
                if (CKvMsg* member = m.GetMsg(c))
                    notes.emplace_back(static_cast<long>(m.m_wStartTime), member->GetMidiKey());
    };
    for (short i = 0; meas && i < meas->GetMsgNum(); ++i)
        if (CKvMsg* m = meas->GetMsg(i)) visit(*m);
    std::stable_sort(notes.begin(), notes.end());
    std::vector<int> out;
    for (const auto& n : notes) out.push_back(n.second);
    return out;
}

class LedgerNotePages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// Each page: a measure of four quarters with their stems up, one or two ledger lines above the staff, and a
// measure of four quarters in the staff. Clean and heavy ink (thickened heads, wider stems and ledger lines),
// printed at 0.8, 0.9, 1.0 and 1.2 times the size; stems of 2.5 and 3.5 spacings.
TEST_F(LedgerNotePages, AQuarterOnALedgerLineWithItsStemUpIsANote) {
    struct Ink {
        const char* name;
        double outline;  // pixels of thickening of the heads
        int stroke;      // pixels of stems, ledger lines and bar lines beyond the clean ones
    };
    const std::vector<int> positions[] = {{-6, -6, -6, -6}, {-6, -7, -6, -8}, {-8, -6, -8, -6}};
    const Ink inks[] = {{"clean", 0, 0}, {"heavy", 1.2, 2}};
    for (const Ink& ink : inks)
        for (const double stem : {2.5, 3.5})
            for (const double size : {0.75, 0.8, 0.9, 1.0, 1.2})
                for (const std::vector<int>& ps : positions)
                    for (const bool slurred : {false, true}) {
                        SCOPED_TRACE(std::string(ink.name) + " ink, stem " + std::to_string(stem) + ", size " +
                                     std::to_string(size) + ", first " + std::to_string(ps[0]) + " second " +
                                     std::to_string(ps[1]) + (slurred ? ", slurred" : ""));
                        MusicPage page(560, kPageWidth);
                        ASSERT_TRUE(page.valid());
                        page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                        const double barWidth = 3 + ink.stroke, stemWidth = 2 + ink.stroke;
                        std::vector<int> want;
                        double x = 260;
                        for (const int p : ps) {
                            const QRectF head = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, 1, ink.outline);
                            for (int l = -6; l >= p; l -= 2)
                                page.rect(head.left() - 0.3 * kSpacing, rowOf(l) - 1 - ink.stroke / 2.0,
                                          head.width() + 0.6 * kSpacing, 2 + ink.stroke);
                            page.rect(head.right() - stemWidth, rowOf(p) - stem * kSpacing, stemWidth, stem * kSpacing);
                            want.push_back(tools::testing::trebleKey(p));
                            x += 4 * kSpacing;
                        }
                        if (slurred) {
                            // A slur over the measure's notes, half a spacing above their stems' tops at its ends.
                            const double y0 = std::max(rowOf(-8) - stem * kSpacing - 0.5 * kSpacing, 2.0 * kSpacing),
                                         x0 = 250, x1 = x - 2 * kSpacing;
                            QPointF last(x0, y0);
                            for (int k = 1; k <= 16; ++k) {
                                const double t = k / 16.0;
                                const QPointF next(x0 + t * (x1 - x0), y0 - 4 * t * (1 - t) * 1.5 * kSpacing);
                                page.line(last, next, 2.5 + ink.stroke);
                                last = next;
                            }
                        }
                        page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                        x += 2 * kSpacing;
                        for (int k = 0; k < 4; ++k, x += 4 * kSpacing) {
                            const QRectF head = page.glyph(kFilledHead, x, rowOf(1), MusicPage::Centre, 1, ink.outline);
                            page.rect(head.right() - stemWidth, rowOf(1) - 3.5 * kSpacing, stemWidth, 3.5 * kSpacing);
                        }
                        page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                        page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                        page.rescale(size);

                        std::vector<int> got;
                        const QString file = QString("ledger-%1-%2-%3-%4-%5.png")
                                                 .arg(ink.name)
                                                 .arg(stem)
                                                 .arg(size)
                                                 .arg(&ps - positions)
                                                 .arg(slurred);
                        readPage(page, file, "LEDGER_PAGE_SHOTS",
                                 [&](CKvDoc& doc, int last) { got = firstMeasure(doc, last); });
                        EXPECT_EQ(got, want);
                    }
}

// Two voices to a staff, as a part song prints them, the words of the upper staff between the staves: a lower
// voice's dotted eighth and sixteenth beamed on ledger lines above the lower staff, their stems up towards the line
// of words, are a word of two letters to the text reader. Each page: the upper staff's quarters, a syllable under
// each; the lower staff's measure of a quarter, the beamed pair and two quarters above the staff, the pair on one
// ledger line or its first note a line higher, and a measure of quarters in the staff. Clean and heavy ink,
// printed at 0.8, 1.0 and 1.2 times the size, words of two sizes set 1.5 or 2 spacings above the beam. Every note
// is read as a note and every syllable as a syllable.
TEST_F(LedgerNotePages, EighthsBeamedInPairsOnLedgerLinesUnderWordsAreNotes) {
    ASSERT_TRUE(QFileInfo::exists(kSerif)) << kSerif << " is not installed";
    struct Ink {
        const char* name;
        double outline;  // pixels of thickening of the heads
        int stroke;      // pixels of stems, beams, ledger lines and bar lines beyond the clean ones
    };
    // A note of the lower voice: its position, where it stands, and whether it is the dotted eighth or the
    // sixteenth of a beamed pair; the others are quarters with their stems up.
    struct Lower {
        int position;
        double x;
        int beamed;  // 0: a quarter, 1: the pair's dotted eighth, 2: the pair's sixteenth
    };
    const Ink inks[] = {{"clean", 0, 0}, {"heavy", 1.2, 2}};
    const std::vector<std::string> words = {"soon", "far", "the", "dark", "cold", "near"};
    for (const Ink& ink : inks)
        for (const double em : {40.0, 56.0})
            for (const double rise : {1.5, 2.0})  // the words' base line above the beam, spacings
                for (const int high : {-6, -8})
                    for (const double size : {0.8, 1.0, 1.2}) {
                        SCOPED_TRACE(std::string(ink.name) + " ink, em " + std::to_string(em) + ", rise " +
                                     std::to_string(rise) + ", high " + std::to_string(high) + ", size " +
                                     std::to_string(size));
                        const double lowerTop = kStaffTop + 13 * kSpacing;
                        MusicPage page(static_cast<int>(lowerTop + 8 * kSpacing), kPageWidth);
                        ASSERT_TRUE(page.valid());
                        page.staff(lowerTop);
                        page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                        page.glyph(kTrebleClef, 60, rowIn(lowerTop, 0), MusicPage::Centre, 1, ink.outline);
                        const double barWidth = 3 + ink.stroke, stemWidth = 2 + ink.stroke, stem = 2.5;
                        const double beamTop = rowIn(lowerTop, high) - stem * kSpacing,
                                     beamHeight = 0.5 * kSpacing + ink.stroke;
                        const double bottom = lowerTop + 4 * kSpacing + 1, baseline = beamTop - rise * kSpacing;
                        const auto bar = [&](double x) {
                            page.rect(x, kStaffTop - 1, barWidth, bottom - kStaffTop + 1);
                        };
                        bar(40);
                        std::vector<std::string> wantWords;
                        // An upper note with its stem up at x, and its syllable centred under it.
                        const auto upper = [&](char32_t glyph, double x, int p) {
                            const QRectF head = page.glyph(glyph, x, rowOf(p), MusicPage::Centre, 1, ink.outline);
                            page.rect(head.right() - stemWidth, rowOf(p) - 3.5 * kSpacing, stemWidth, 3.5 * kSpacing);
                            const std::string& w = words[wantWords.size() % words.size()];
                            const std::u32string text = QString::fromStdString(w).toStdU32String();
                            const QRectF trial = MusicPage(200, 600).text({TextPiece{text}}, kSerif, em, 0, 100);
                            page.text({TextPiece{text}}, kSerif, em, head.center().x() - trial.center().x(), baseline);
                            wantWords.push_back(w);
                        };
                        const std::vector<Lower> lower = {
                            {-5, 240, 0}, {high, 340, 1}, {-6, 450, 2}, {-6, 540, 0}, {high, 640, 0}};
                        upper(kFilledHead, 240, 0);
                        upper(kFilledHead, 340, -1);
                        upper(kFilledHead, 540, -2);
                        upper(kFilledHead, 640, -1);
                        std::vector<int> want;
                        double pairStem = 0;
                        for (const Lower& n : lower) {
                            const double y = rowIn(lowerTop, n.position);
                            const QRectF head = page.glyph(kFilledHead, n.x, y, MusicPage::Centre, 1, ink.outline);
                            for (int l = -6; l >= n.position; l -= 2)
                                page.rect(head.left() - 0.3 * kSpacing, rowIn(lowerTop, l) - 1 - ink.stroke / 2.0,
                                          head.width() + 0.6 * kSpacing, 2 + ink.stroke);
                            const double stemX = head.right() - stemWidth;
                            const double top = n.beamed ? beamTop : y - stem * kSpacing;
                            page.rect(stemX, top, stemWidth, y - top);
                            if (n.beamed == 1) {
                                page.glyph(kDot, head.right() + 0.4 * kSpacing,
                                           rowIn(lowerTop, n.position - 1 + (n.position & 1)), MusicPage::Centre, 1,
                                           ink.outline);
                                pairStem = stemX;
                            } else if (n.beamed == 2) {
                                page.rect(pairStem, beamTop, stemX + stemWidth - pairStem, beamHeight);
                                page.rect(stemX + stemWidth - kSpacing, beamTop + 0.75 * kSpacing, kSpacing,
                                          beamHeight);
                            }
                            want.push_back(tools::testing::trebleKey(n.position));
                        }
                        bar(740);
                        for (double x = 840; x < 1320; x += 120) {
                            upper(kFilledHead, x, -1);
                            const QRectF head =
                                page.glyph(kFilledHead, x, rowIn(lowerTop, -1), MusicPage::Centre, 1, ink.outline);
                            page.rect(head.left(), rowIn(lowerTop, -1), stemWidth, 3.5 * kSpacing);
                        }
                        bar(1320);
                        page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, bottom - kStaffTop + 1);
                        page.rescale(size);

                        std::vector<std::pair<long, int>> got;  // (onset, key)
                        std::vector<std::string> gotWords;
                        const QString file = QString("ledger-words-%1-%2-%3-%4-%5.png")
                                                 .arg(ink.name)
                                                 .arg(em)
                                                 .arg(rise)
                                                 .arg(high)
                                                 .arg(size);
                        const std::function<void(CKvMsg&)> syllables = [&](CKvMsg& m) {
                            if (m.m_nKind == MsgKind::Text || m.m_nKind == MsgKind::MultiLineText)
                                if (const auto lyric = quorbel::readLyricRecord(std::as_const(m).head()))
                                    gotWords.push_back(platform::utf16ToUtf8(lyric->text));
                            for (short c = 0; c < m.GetMsgNum(); ++c)
                                if (CKvMsg* child = m.GetMsg(c)) syllables(*child);
                        };
                        readPage(page, file, "LEDGER_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                            tools::testing::forEachSystemMeasure(
                                doc, last, [&](short system, short row, int k, CKvMeas& meas) {
                                    if (system != 0) return;
                                    for (short i = 0; row == 0 && i < meas.GetMsgNum(); ++i)
                                        if (CKvMsg* m = meas.GetMsg(i)) syllables(*m);
                                    if (row != 1 || k != 0) return;
                                    tools::testing::forEachMeasureMember(&meas, [&](CKvMsg& m) {
                                        if (m.m_nKind == MsgKind::Note)
                                            got.emplace_back(static_cast<long>(m.m_wStartTime), m.GetMidiKey());
                                    });
                                });
                        });
                        std::stable_sort(got.begin(), got.end());
                        std::vector<int> keys;
                        for (const auto& n : got) keys.push_back(n.second);
                        EXPECT_EQ(keys, want);
                        EXPECT_EQ(gotWords, wantWords);
                    }
}

// The heavy engraving: stems 6 px wide and ledger lines 5 px thick, as a heavier house style sets them, and heads
// a tenth or a fifth larger than the music font's, thickened or not, printed a little smaller. These heads match the
// head templates less well, and the text reader reads the note (a head with its stem up and a ledger line through
// it) as an "i", "b" or "j" it is nearly sure of: the note must still win over the character.
TEST_F(LedgerNotePages, AHeavyEngravedQuarterOnALedgerLineIsNotACharacter) {
    struct Row {
        double headSize;  // times the music font's head
        double outline;   // pixels of thickening of the heads
        double size;      // the page printed at this many times its size
        std::vector<int> positions;
    };
    const Row rows[] = {
        {1.1, 0.5, 0.9, {-6, -6, -6, -6}}, {1.1, 1, 0.9, {-6, -6, -6, -6}}, {1.1, 1, 0.9, {-6, -8, -6, -8}},
        {1.2, 0, 0.85, {-6, -6, -6, -6}},  {1.2, 0, 0.9, {-6, -6, -6, -6}}, {1.2, 0, 1.0, {-6, -6, -6, -6}},
        {1.1, 1, 1.0, {-6, -6, -6, -6}},   {1.2, 0, 0.9, {-6, -8, -6, -8}},
    };
    constexpr double kStemWidth = 6, kLedgerHeight = 5, kStem = 2.5;
    for (const Row& row : rows) {
        SCOPED_TRACE("head " + std::to_string(row.headSize) + ", outline " + std::to_string(row.outline) + ", size " +
                     std::to_string(row.size) + ", second " + std::to_string(row.positions[1]));
        MusicPage page(560, kPageWidth);
        ASSERT_TRUE(page.valid());
        page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre);
        std::vector<int> want;
        double x = 260;
        for (const int p : row.positions) {
            const QRectF head = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, row.headSize, row.outline);
            for (int l = -6; l >= p; l -= 2)
                page.rect(head.left() - 0.3 * kSpacing, rowOf(l) - kLedgerHeight / 2, head.width() + 0.6 * kSpacing,
                          kLedgerHeight);
            page.rect(head.right() - kStemWidth, rowOf(p) - kStem * kSpacing, kStemWidth, kStem * kSpacing);
            want.push_back(tools::testing::trebleKey(p));
            x += 4 * kSpacing;
        }
        page.rect(x, kStaffTop - 1, 5, 4 * kSpacing + 2);
        x += 2 * kSpacing;
        for (int k = 0; k < 4; ++k, x += 4 * kSpacing) {
            const QRectF head = page.glyph(kFilledHead, x, rowOf(1), MusicPage::Centre, row.headSize, row.outline);
            page.rect(head.right() - kStemWidth, rowOf(1) - 3.5 * kSpacing, kStemWidth, 3.5 * kSpacing);
        }
        page.rect(x, kStaffTop - 1, 5, 4 * kSpacing + 2);
        page.rect(kPageWidth - 43, kStaffTop - 1, 5, 4 * kSpacing + 2);
        page.rescale(row.size);

        std::vector<int> got;
        const QString file = QString("ledger-heavy-%1.png").arg(&row - rows);
        readPage(page, file, "LEDGER_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = firstMeasure(doc, last); });
        EXPECT_EQ(got, want);
    }
}

// An A4 page of two staves, the second near the foot of the page with quarters on ledger lines under it, their
// stems down: the built page keeps them above its bottom margin, as the page holds them over its foot.
TEST_F(LedgerNotePages, LowNotesOfThePageLastStaffStayAboveTheBottomMargin) {
    struct Row {
        int fromFoot;                // pixels from the second staff's top line to the foot of the page
        std::vector<int> positions;  // of the second staff's quarters
        double stem;                 // spacings
    };
    const Row rows[] = {
        {700, {12, 12, 14, 12}, 3.5},
        {600, {10, 12, 10, 12}, 3.5},
        {800, {14, 14, 12, 14}, 3.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("staff " + std::to_string(row.fromFoot) + " over the foot, lowest " +
                     std::to_string(*std::max_element(row.positions.begin(), row.positions.end())));
        MusicPage page(kPageHeight, kPageWidth);
        ASSERT_TRUE(page.valid());
        const double top = kPageHeight - row.fromFoot;
        page.staff(top);
        for (const double staffTop : {static_cast<double>(kStaffTop), top}) {
            page.glyph(kTrebleClef, 60, recognition::testing::rowIn(staffTop, 0), MusicPage::Centre);
            page.rect(kPageWidth - 43, staffTop - 1, 3, 4 * kSpacing + 2);
        }
        double x = 260;
        for (int k = 0; k < 4; ++k, x += 4 * kSpacing) page.note(x, 1, 1);
        page.rect(x, kStaffTop - 1, 3, 4 * kSpacing + 2);
        x = 260;
        for (const int p : row.positions) {
            const double y = recognition::testing::rowIn(top, p);
            const QRectF head = page.glyph(kFilledHead, x, y, MusicPage::Centre);
            for (int l = 6; l <= p; l += 2)
                page.rect(head.left() - 0.3 * kSpacing, recognition::testing::rowIn(top, l) - 1,
                          head.width() + 0.6 * kSpacing, 2);
            page.rect(head.left(), y, 2, row.stem * kSpacing);
            x += 4 * kSpacing;
        }
        page.rect(x, top - 1, 3, 4 * kSpacing + 2);

        int lowest = 0, height = 0, blocks = 0;
        const QString file = QString("ledger-foot-%1.png").arg(&row - rows);
        readPage(page, file, "LEDGER_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
            const CKvPage& built = *doc.GetPage(static_cast<short>(last));
            blocks = built.GetBlockNum();
            if (blocks < 1) return;
            const CKvBlock& block = *built.GetBlock(static_cast<short>(blocks - 1));
            lowest = block.m_rcBlock.top + block.lastRowY() + quorbel::reachUnderLastRow(block);
            height = built.m_rcPage.Height();
        });
        ASSERT_EQ(blocks, 2);
        EXPECT_GT(lowest, 0);
        EXPECT_LE(lowest, height) << "the lowest note's stem end against the page's usable height";
    }
}

}  // namespace
