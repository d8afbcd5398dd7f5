// The Encore progress dialog: what each report shows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "app/playback/enc_import/dlg_anc_to_kvc.h"

namespace partivona {
namespace {

TEST(DlgAncToKvc, ReportsMoveTheBarAndKeepTheTextWithoutOne) {
    CDlgAncToKvc dialog(nullptr, "score.enc", nullptr, nullptr);
    dialog.show();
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

}  // namespace
}  // namespace partivona
