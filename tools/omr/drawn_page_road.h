// A test fixture for pages drawn with the music font and read through the program's road: the page saved as an
// image file, read back, recognised and built into a score. The application outlives the render services'
// fonts, and both end with the test.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/frontend/recognition_result.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "platform/gdi/qt_font_engine.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/pattern_file.h"
#include "tools/omr/page_pipeline.h"

namespace partivona::tools::testing {

// The MIDI key of a treble-clef staff position (half spaces, -4 the top line; the positions a drawn page uses,
// within five ledger lines of the staff).
inline int trebleKey(int position) {
    const int step = 41 - position;  // diatonic steps from C-1 to the middle line's B4 and down
    constexpr int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    return 12 * (step / 7) + semitones[step % 7];
}

// Measure `index` of the top staff of the page's first system; null when the page has no system or the system
// fewer measures.
inline CKvMeas* firstSystemMeasure(CKvDoc& doc, int pageIndex, int index) {
    const CKvPage& page = *doc.GetPage(static_cast<short>(pageIndex));
    if (page.GetBlockNum() < 1) return nullptr;
    const CKvBlock& block = *page.GetBlock(0);
    if (index >= block.m_nMeasNum || block.GetStaffNum() < 1) return nullptr;
    return block.GetStaff(0)->GetMeas(block.m_nFirstMeas + index);
}

// Calls visit(system, staff, measure of the system, measure) for every measure of the page: system by system,
// staff by staff from the top, measure by measure.
template <class Visit>
void forEachSystemMeasure(CKvDoc& doc, int pageIndex, Visit&& visit) {
    const CKvPage& page = *doc.GetPage(static_cast<short>(pageIndex));
    for (short b = 0; b < page.GetBlockNum(); ++b) {
        const CKvBlock& block = *page.GetBlock(b);
        for (short r = 0; r < block.GetStaffNum(); ++r)
            for (int k = 0; k < block.m_nMeasNum; ++k)
                if (CKvMeas* meas = block.GetStaff(r)->GetMeas(block.m_nFirstMeas + k)) visit(b, r, k, *meas);
    }
}

// Calls visit(message) for each message of the measure in order, a beam's members in place of the beam; a null
// measure has none.
template <class Visit>
void forEachMeasureMember(CKvMeas* meas, Visit&& visit) {
    for (short i = 0; meas && i < meas->GetMsgNum(); ++i) {
        CKvMsg* m = meas->GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Beam) {
            for (short j = 0; j < m->GetMsgNum(); ++j)
                if (CKvMsg* member = m->GetMsg(j)) visit(*member);
        } else {
            visit(*m);
        }
    }
}

template <class Base = ::testing::Test>
class DrawnPageRoad : public Base {
protected:
    void SetUp() override {
        ASSERT_EQ(pattern_.size(), ::recognition::kPatternBufferBytes)
            << "the build's pattern data is missing or damaged";
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        fonts_ = std::make_unique<::platform::gdi::QtFontEngine>();
        InstallRenderServices(*fonts_, false);
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        fonts_.reset();
        app_.reset();
    }

    // The fonts the render services draw with.
    ::platform::gdi::QtFontEngine& fonts() { return *fonts_; }

    // Saves the page as `file` (also into the folder the environment variable `shots` names, when it is set),
    // reads it back through the road and hands the built score and the index of its last page to `collect`.
    template <class Collect>
    void readPage(const ::recognition::testing::MusicPage& page, const QString& file, const char* shots,
                  Collect&& collect) {
        const QString path = dir_.filePath(file);
        page.save(path);
        if (const char* folder = std::getenv(shots)) page.save(QDir(folder).filePath(file));
        FrontendState& state = frontendState();
        state.engine.PatternBuffer = pattern_;
        RecognitionImage image;
        ASSERT_TRUE(ReadRecognitionImage(path.toStdString(), image));
        ASSERT_EQ(RecognizeAndBuild(state, image, PreparationOptions{}), 1);
        CKvDoc* doc = state.CurrentRecognitionResult ? state.CurrentRecognitionResult->document() : nullptr;
        ASSERT_NE(doc, nullptr);
        collect(*doc, doc->GetPageNum() - 1);
        state.engine.PatternBuffer = {};
        state.reset();
    }

private:
    static inline int argc_ = 1;
    static inline char name_[] = "omr_drawn_page_test";
    static inline char* argv_[] = {name_, nullptr};
    const std::vector<std::uint8_t> pattern_ = ::recognition::testing::LoadPatternFile();
    std::unique_ptr<QGuiApplication> app_;
    std::unique_ptr<::platform::gdi::QtFontEngine> fonts_;
    QTemporaryDir dir_;
};

}  // namespace partivona::tools::testing
