// The Encore progress dialog: what each report shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>

#include "app/playback/enc_import/dlg_anc_to_kvc.h"
#include "app/shell/encore_import.h"
#include "engine/editing/kv_doc.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/render/score_view.h"

namespace partivona {
namespace {

// One dialog takes all the reports, so each expected text depends on the reports before it. The
// file name serves as a title; nothing opens it.
TEST(DlgAncToKvc, ReportsMoveTheBarAndKeepTheTextWithoutOne) {
    CDlgAncToKvc dialog(nullptr, "score.enc", nullptr, nullptr);
    dialog.show();
    // The widgets are found by object name, which is the control number in decimal.
    ASSERT_NE(dialog.findChild<QProgressBar*>("1195"), nullptr);
    ASSERT_NE(dialog.findChild<QLabel*>("3108"), nullptr);
    EXPECT_TRUE(dialog.statusText()->text().isEmpty());
    EXPECT_EQ(dialog.progressBar()->minimum(), 0);
    EXPECT_EQ(dialog.progressBar()->maximum(), 100);

    struct Step {
        int percent;
        const char* text;
        int bar;
        const char* shown;
    };
    // Columns: percent, text, expected bar, expected text. The order matters: 150 without a text
    // fills the bar to 100 and still shows "Pages" from the row before, while the empty string in
    // the last row clears the label.
    const Step steps[] = {
        {0, "Reading", 0, "Reading"},  {40, nullptr, 40, "Reading"}, {10, "Pages", 10, "Pages"},
        {150, nullptr, 100, "Pages"},  {-5, nullptr, 0, "Pages"},    {100, "", 100, ""},
    };
    for (const Step& s : steps) {
        dialog.OnLoadProgress(s.percent, s.text);
        EXPECT_EQ(dialog.progressBar()->value(), s.bar) << s.percent;
        EXPECT_EQ(dialog.statusText()->text().toStdString(), s.shown) << s.percent;
    }
}

TEST(DlgAncToKvc, KeepsWhatItWasGivenWithoutOwningIt) {
    CDlgAncToKvc dialog(nullptr, "a.enc", nullptr, nullptr);
    EXPECT_EQ(dialog.file(), "a.enc");
    EXPECT_EQ(dialog.document(), nullptr);
    EXPECT_EQ(dialog.reader(), nullptr);
    EXPECT_FALSE(dialog.isModal());
}

// A real import reports to the dialog; a picture of it is taken in the middle (written to ENC_PROGRESS_PNG
// when that is set).
TEST(DlgAncToKvc, ShowsAnImportAsItRuns) {
    // Calls the base first, so the bar and the label already hold the new report when they are
    // read and grabbed.
    struct Watching : CDlgAncToKvc {
        using CDlgAncToKvc::CDlgAncToKvc;
        std::vector<int> bars;
        QImage middle;
        void OnLoadProgress(int percent, const char* text) override {
            CDlgAncToKvc::OnLoadProgress(percent, text);
            bars.push_back(progressBar()->value());
            // The size is tested after the push, so the fifteenth report is the earliest that can
            // be pictured, and only one with a text. The null test keeps the first picture.
            if (middle.isNull() && text && statusText()->text() == QString::fromUtf8(text) && bars.size() > 14)
                middle = grab().toImage();
        }
    };
    Watching dialog(nullptr, "score.enc", nullptr, nullptr);
    dialog.show();
    CKvDoc doc;
    CScoreView view;
    const auto bytes = enctest::build(enctest::scoreFixture(), enctest::Order::Little).bytes;
    EXPECT_EQ(importEncore(doc, view, bytes, &dialog), EncoreImport::Converted);
    // More than 20 reports leave room for the picture, which needs at least 15. The last report is
    // for s = 2 of n = 3: 90 x 2 / 3 + 10 = 70.
    EXPECT_GT(dialog.bars.size(), 20u);
    // The octave lines come last: 90 x s / n + 10 before staff s of the three.
    EXPECT_EQ(dialog.progressBar()->value(), 70) << "the octave-line step reports before each staff";
    // Fatal, because the lines below use the picture.
    ASSERT_FALSE(dialog.middle.isNull());
    EXPECT_GT(dialog.middle.width(), 100);
    if (const char* path = std::getenv("ENC_PROGRESS_PNG")) dialog.middle.save(QString::fromUtf8(path));
}

}  // namespace
}  // namespace partivona
