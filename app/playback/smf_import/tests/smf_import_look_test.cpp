// A two-staff import (a melody with lyrics over a bass) drawn by the engine's renderer, saved as a PNG
// (in PARTIVONA_LOOK_DIR when set) and checked for ink on both staves and under the melody.
#include <QImage>

#include "app/playback/smf_import/tests/smf_import_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace partivona::smf_import_test {
namespace {

using smf_bytes::cat;

// "Twinkle" over a walking bass: four 4/4 measures at 480 ticks a quarter.
Bytes twoStaffSong() {
    // Pairs of key and length in ticks. Each measure adds up to 1920, for example 480 + 480 + 960
    // in the second, so no melody note crosses a bar line and each syllable has a single note to
    // hang from.
    const std::vector<std::pair<int, std::uint32_t>> tune = {{60, 480}, {60, 480}, {67, 480}, {67, 480}, {69, 480},
                                                             {69, 480}, {67, 960}, {65, 480}, {65, 480}, {64, 480},
                                                             {64, 480}, {62, 480}, {62, 480}, {60, 960}};
    // Runs parallel to the tune: the loop below reads words[i] for each note, so both lists must
    // keep the same length. Their 14 entries are the count of lyrics expected after drawing.
    const std::vector<std::string> words = {"Twin-", "kle", "twin-", "kle", "lit-", "tle", "star,",
                                            "how",   "I",   "won-",  "der", "what", "you", "are."};
    Bytes melodyTrack = cat({smf_bytes::ev(0, smf_bytes::metaText(3, "Melody")), tempo(600000)});
    // The lyric and the note-on both have delta 0, so they share a tick. The note's length is the
    // delta of its note-off, which puts the next syllable exactly where this note ends.
    for (std::size_t i = 0; i < tune.size(); ++i)
        melodyTrack = cat({melodyTrack, lyric(0, words[i]), noteOn(0, 0, tune[i].first),
                           noteOff(tune[i].second, 0, tune[i].first)});
    // Eight half notes of 960 ticks make 7680, the same four measures as the melody.
    const Bytes bass = cat({program(0, 1, 32), melody(1, {{48, 960}, {43, 960}, {45, 960}, {41, 960}, {41, 960},
                                                           {36, 960}, {43, 960}, {36, 960}})});
    return smfOf(480, {melodyTrack, bass});
}

TEST_F(SmfImport, TwoStaffImportIsDrawnWithItsLyrics) {
    platform::gdi::QtFontEngine fonts;
    auto& services = quorbel::renderServices();
    services.fontEngine = &fonts;
    services.fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    // The services and this callback refer to the local font engine, so both have to be cleared
    // before the test returns.
    quorbel::engineContext().makeScreenDC = [&fonts] { return platform::gdi::makeScreenDC(fonts, 1920, 1080); };

    CKvDoc score;
    score.m_pFileInfo->usableWidth_ = 628;
    score.m_pFileInfo->usableHeight_ = 953;
    score.m_pFileInfo->blocksPerPage_ = 3;
    score.m_pFileInfo->measPerBlock_ = 4;
    ASSERT_EQ(score.CreateDocument(1, 1, 1, 4, 4), 1);
    SetMidiFileRead(1);
    // Declared outside the block so that the result outlives the dialog, which is destroyed before
    // the score is examined.
    int result = 0;
    {
        CDlgSMFRead dialog(score, nullptr, write("twinkle.mid", twoStaffSong()), 5, ops, nullptr);
        result = dialog.DoModal();
    }
    ASSERT_EQ(result, platform::ui::IDOK);
    ASSERT_EQ(score.mainSystem()->GetStaffNum(), 2);
    EXPECT_EQ(ops.clefs, (std::vector<std::pair<short, int>>{{1, 2}}));
    // The file's program 32 is counted from 0, the staff's from 1.
    EXPECT_EQ(score.mainSystem()->GetStaff(1)->m_abyProgram[0], 33);

    // Lay the blocks out as the program does after a read, then draw the first page.
    CScoreView view;
    CKvPage& page = *score.GetPage(0);
    for (short b = 0; b < page.GetBlockNum(); ++b) view.VirtualDrawBlock(*page.GetBlock(b), nullptr, 0);
    const CKvFileInfo& info = *score.m_pFileInfo;
    const int width = info.leftMargin_ + info.usableWidth_ + info.rightMargin_;
    const int height = info.topMargin_ + info.usableHeight_ + info.bottomMargin_;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(width, height, false);
    // The ink count below takes each pixel that is not white as ink, so the background has to be
    // filled first.
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    ASSERT_EQ(view.KvOpen(dc.get(), &score, 0, 0), 1);
    view.KvSetExpandTimes(100, 100);
    view.KvSetOrgXY(0, 0);
    view.KvDrawPage(page, CRect(0, 0, width, height), 0);
    // The lyrics under the melody's notes, each from its measure's origin.
    int lyrics = 0;
    for (const auto& block : page.m_arrBlock) {
        for (int c = 0; c < block->m_nMeasNum; ++c) {
            // GetMeas takes the measure's number in the score, not its column in the block, hence
            // the block's first measure plus c.
            CKvMeas* m = block->GetStaff(0)->GetMeas(static_cast<long>(block->m_nFirstMeas) + c);
            if (!m) continue;
            for (CKvMsg* note : notesOf(*m)) {
                for (CKvMsg* syllable : ofKind(*note, MsgKind::Text)) {
                    view.KvSetOrgXY(page.m_rcPage.left + block->m_rcBlock.left + m->m_nLeftInset,
                                    page.m_rcPage.top + block->m_rcBlock.top + m->m_nTop);
                    view.DrawTextMsg(*syllable);
                    ++lyrics;
                }
            }
        }
    }
    view.KvClose();
    EXPECT_EQ(lyrics, 14);
    const QImage image = platform::gdi::imageOf(*bitmap);
    const char* look = std::getenv("PARTIVONA_LOOK_DIR");
    const std::string out = look ? std::string(look) + "/smf_import_two_staves.png" : (fs::temp_directory_path() / "smf_import_two_staves.png").string();
    EXPECT_TRUE(image.save(QString::fromStdString(out)));

    // Ink on each staff row and under the first staff (the lyrics) of the first block.
    const CKvBlock& block = *page.GetBlock(0);
    // Counts over the full width in the rows from top up to but not including bottom, clamped to
    // the image so that pixelColor is not asked for a row outside it.
    const auto inkIn = [&](int top, int bottom) {
        int ink = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
            for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y) != QColor(Qt::white);
        return ink;
    };
    const int top = page.m_rcPage.top + block.m_rcBlock.top;
    const int row0 = top + block.rowY(0);
    const int row1 = top + block.rowY(1);
    // The staff bands end 4 pixels below the row and the lyric band starts 12 below it. The gap
    // keeps staff lines from being counted as lyrics.
    EXPECT_GT(inkIn(row0 - 40, row0 + 4), 500) << "the melody";
    EXPECT_GT(inkIn(row0 + 12, row0 + 40), 100) << "its lyrics";
    EXPECT_GT(inkIn(row1 - 40, row1 + 4), 500) << "the bass";
    services.fontEngine = nullptr;
    quorbel::engineContext().makeScreenDC = nullptr;
}

}  // namespace
}  // namespace partivona::smf_import_test
