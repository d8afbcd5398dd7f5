// A verse of quick notes as song books set it: each syllable centred under its note, the notes so close that
// neighbouring syllables nearly touch. Pages drawn in the music font and a serif text face are read through the
// program's preparation, the recognition engine and the page-to-score builder: every syllable is its own, however
// small the blank between it and the next.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/editing/kv_doc.h"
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
using recognition::testing::rowOf;
using recognition::testing::TextPiece;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126;
constexpr const char* kSerif = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
constexpr double kEm = 40;  // pixels to the em of the verse
constexpr int kPageWidth = 2480;

// The lyric syllables of the built page, in the order of its measures.
std::vector<std::string> syllablesOf(CKvDoc& doc, int pageIndex) {
    std::vector<std::string> out;
    const std::function<void(CKvMsg&)> visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Text || m.m_nKind == MsgKind::MultiLineText)
            if (const auto lyric = quorbel::readLyricRecord(std::as_const(m).head()))
                out.push_back(platform::utf16ToUtf8(lyric->text));
        for (short k = 0; k < m.GetMsgNum(); ++k)
            if (CKvMsg* child = m.GetMsg(k)) visit(*child);
    };
    const CKvPage& p = *doc.GetPage(static_cast<short>(pageIndex));
    for (short b = 0; b < p.GetBlockNum(); ++b) {
        const CKvBlock& block = *p.GetBlock(b);
        for (int k = 0; k < block.m_nMeasNum; ++k)
            if (CKvMeas* meas = block.GetStaff(0)->GetMeas(block.m_nFirstMeas + k))
                for (short i = 0; i < meas->GetMsgNum(); ++i)
                    if (CKvMsg* m = meas->GetMsg(i)) visit(*m);
    }
    return out;
}

// A syllable of the verse and the notes it is sung on: one, or two (a melisma) set three spacings apart.
struct Syllable {
    std::string text;
    int notes = 1;
};

// Draws one staff of quarter notes, stems up, a bar line after every fourth syllable, and the verse under it:
// the syllables set one after another `blank` pixels apart, each note at the centre of its syllable.
void drawVerse(MusicPage& page, const std::vector<Syllable>& verse, double blank) {
    page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre);
    const double baseline = rowOf(4) + 4 * kSpacing;
    double x = 240;
    for (std::size_t k = 0; k < verse.size(); ++k) {
        const std::u32string text = QString::fromStdString(verse[k].text).toStdU32String();
        const QRectF trial = MusicPage(200, 600).text({TextPiece{text}}, kSerif, kEm, 0, 100);
        const QRectF box = page.text({TextPiece{text}}, kSerif, kEm, x - trial.left(), baseline);
        const int position = static_cast<int>(k % 5) - 2;
        for (int n = 0; n < verse[k].notes; ++n) {
            const double centre = box.center().x() + (verse[k].notes == 1 ? 0 : (n - 0.5) * 3 * kSpacing);
            const QRectF head = page.glyph(kFilledHead, centre, rowOf(position + n), MusicPage::Centre);
            page.rect(head.right() - 2, rowOf(position + n) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        }
        x = box.right() + blank;
        if (k % 4 == 3) {  // a bar line after every fourth syllable, the next syllable well clear of it
            page.rect(x + 2 * kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
            x += 4 * kSpacing;
        }
    }
    page.rect(40, kStaffTop - 1, 3, 4 * kSpacing + 2);
}

class LyricPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// Words each under its own note, set with a blank of seven pixels between neighbours: the text reader takes
// "lightscome" and "seassinging" for one word each. The second verse holds what must not be cut: a word of one
// vowel sung on two notes ("night") and an apostrophe ("I'll").
TEST_F(LyricPages, SyllablesOfNeighbouringNotesStaySeparate) {
    ASSERT_TRUE(QFileInfo::exists(kSerif)) << kSerif << " is not installed";
    // A word ending in "_" is sung on two notes.
    const std::vector<std::string> verses = {
        "When lights come home will wait there till dawn comes over still seas singing their song",
        "I'll watch night_ fade bells ring down where harbour lights burn bright and boats come home",
    };
    for (std::size_t v = 0; v < verses.size(); ++v) {
        SCOPED_TRACE("verse " + std::to_string(v));
        MusicPage page(static_cast<int>(kStaffTop + 12 * kSpacing), kPageWidth);
        ASSERT_TRUE(page.valid());
        std::vector<Syllable> syllables;
        std::vector<std::string> want;
        for (const QString& word : QString::fromStdString(verses[v]).split(' ')) {
            const bool melisma = word.endsWith('_');
            want.push_back((melisma ? word.chopped(1) : word).toStdString());
            syllables.push_back({want.back(), melisma ? 2 : 1});
        }
        drawVerse(page, syllables, 7);
        std::vector<std::string> got;
        readPage(page, QString("verse-%1.png").arg(v), "LYRIC_PAGE_SHOTS",
                 [&](CKvDoc& doc, int last) { got = syllablesOf(doc, last); });
        EXPECT_EQ(got, want);
    }
}

}  // namespace
