// The About box, message boxes and file dialogs as a person meets them.
#include <ctime>
#include <fstream>

#include <utime.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/shell/about_dlg.h"
#include "app/shell/file_chooser.h"
#include "app/shell/qt_message_presenter.h"
#include "app/shell/tests/program_fixture.h"
#include "platform/ui/command_ids.h"

namespace partivona::testing {
namespace {

using namespace platform::ui;

// Gives a file a known modification time and expects it as text, then takes the file away to see
// the fixed stamp.
TEST(AboutStamp, ModificationTimeOrTheFixedOne) {
    const fs::path file = fs::temp_directory_path() / "partivona-about-stamp";
    std::ofstream(file) << "x";
    std::tm local{};
    local.tm_year = 2021 - 1900;
    // Months count from 0 in std::tm, so 2 is March, and years count from 1900. The expected text
    // is therefore 2021/03/04.
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    // Leaves it to mktime whether daylight saving applies. The stamp is in local time, so the test
    // gives the same text in any time zone.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    EXPECT_EQ(FileStamp(file.string()), "2021/03/04,05:06 ");
    fs::remove(file);
    // The same constant is spelled out here, so a change to the fixed stamp shows up. The trailing
    // space belongs to the text.
    EXPECT_EQ(FileStamp(file.string()), "2007/12/31,12:00 ");
    EXPECT_EQ(FileStamp(""), kFallbackStamp);
}

using AboutBoxTest = ProgramTest;

TEST_F(AboutBoxTest, ShowsProductLineLabelAndStamp) {
    ASSERT_TRUE(start());
    // A path that does not exist makes the box show the fixed stamp, so the test does not depend
    // on when the program was built.
    CAboutDlg box("/no/such/partivona", nullptr);
    EXPECT_EQ(box.stamp(), kFallbackStamp);
    EXPECT_EQ(box.stampLabel(), findString(IDS_ABOUT_STAMP_LABEL));
    box.show();
    const QImage picture = box.grab().toImage();
    // For a person to look at: PARTIVONA_LOOK_DIR=folder keeps the picture there.
    if (const char* look = std::getenv("PARTIVONA_LOOK_DIR")) picture.save(QString(look) + "/about.png");
    const QColor background = box.palette().color(QPalette::Window);
    // Ink in each text's place, none above the first.
    auto inkIn = [&](QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (picture.pixelColor(x, y) != background) return true;
        return false;
    };
    EXPECT_TRUE(inkIn(QRect(70, 30, 120, 14)));   // the product line
    EXPECT_TRUE(inkIn(QRect(60, 60, 20, 14)));    // the label
    EXPECT_TRUE(inkIn(QRect(140, 62, 100, 14)));  // the stamp
    // The first 25 rows must be plain background over the whole width, which catches text that has
    // slipped upwards.
    EXPECT_FALSE(inkIn(QRect(0, 0, box.width(), 25)));
    // OK closes it.
    QTest::mouseClick(box.okButton(), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST(MessageBoxes, StylesGiveButtonsIconsAndDefaults) {
    struct Case {
        std::uint32_t style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
    };
    // The default button is counted in the order of the style's buttons: the second of Yes and No
    // is No, the third of Yes, No and Cancel is Cancel. Without a default flag it is the first.
    const Case cases[] = {
        {MB_OK, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok},
        {MB_OK | MB_ICONSTOP, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::Yes},
        {MB_YESNO | MB_DEFBUTTON2, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoIcon, QMessageBox::No},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Warning, QMessageBox::Cancel},
        {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Information, QMessageBox::Ok},
        {MB_RETRYCANCEL, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::NoIcon, QMessageBox::Retry},
        {MB_ABORTRETRYIGNORE, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::NoIcon,
         QMessageBox::Abort},
    };
    for (const Case& c : cases) {
        // A new box for each case, so that no button, icon or default is carried over from the one
        // before.
        QMessageBox box;
        configureMessageBox(box, Message{0, "text", "caption", c.style});
        EXPECT_EQ(box.standardButtons(), c.buttons) << c.style;
        EXPECT_EQ(box.icon(), c.icon) << c.style;
        EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton) << c.style;
        EXPECT_EQ(box.windowTitle(), "caption");
    }
}

TEST(MessageBoxes, AnswersAreTheButtonsPressed) {
    QtMessagePresenter presenter;
    struct Case {
        std::uint32_t style;
        int key;  // pressed in the box; 0: the button named below is clicked
        QMessageBox::StandardButton click;
        int answer;
    };
    // Return takes the default button, here No. Escape answers Cancel where there is one, and in a
    // box with a lone OK it counts as OK.
    const Case cases[] = {
        {MB_YESNO | MB_DEFBUTTON2, Qt::Key_Return, QMessageBox::NoButton, IDNO},
        {MB_YESNO, 0, QMessageBox::No, IDNO},
        {MB_YESNOCANCEL, Qt::Key_Escape, QMessageBox::NoButton, IDCANCEL},
        {MB_OK, Qt::Key_Escape, QMessageBox::NoButton, IDOK},
    };
    for (const Case& c : cases) {
        // Queued before present is called, because present does not return until the box is
        // answered. The timer fires inside the box's own event loop, while the case it refers to
        // is still in scope.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (c.key) QTest::keyClick(box, static_cast<Qt::Key>(c.key));
            else box->button(c.click)->click();
        });
        EXPECT_EQ(presenter.present(Message{0, "question", "Partivona 2.1", c.style}), c.answer) << c.style;
    }
}

TEST(FileDialogs, FilterStringsBecomeNameFilters) {
    struct Case {
        std::string filter;
        QStringList filters;
    };
    // The string holds pairs of description and patterns, ended by a double bar. Qt separates
    // patterns by spaces, so "*.zmf;*.kvc" becomes "*.zmf *.kvc". A description without patterns
    // gets them added, and text without a partner gives no filter.
    const Case cases[] = {
        {"Scores (*.zmf)|*.zmf|All files (*.*)|*.*||", {"Scores (*.zmf)", "All files (*.*)"}},
        {"Scores (*.zmf;*.kvc)|*.zmf;*.kvc||", {"Scores (*.zmf *.kvc)"}},
        {"Templates|*.tpl||", {"Templates (*.tpl)"}},
        {"Described (*.a)|*.b||", {"Described (*.b)"}},  // the patterns are the pair's, not the description's
        {"", {}},
        {"Unpaired", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(nameFiltersOf(c.filter), c.filters) << c.filter;
}

TEST(FileDialogs, PatternsMatchNamesInAnyCase) {
    const fs::path dir = fs::temp_directory_path() / "partivona-file-dialog";
    // Removes what an interrupted earlier run may have left, since a stray file would appear in
    // the list.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"a.ZMF", "b.zmf", "c.Zmf", "d.txt"}) std::ofstream(dir / name) << "x";
    QFileDialog dialog;
    FileRequest request;
    request.mode = FileRequest::Mode::OpenMany;
    request.filter = "Scores (*.zmf)|*.zmf||";
    request.folder = dir.string();
    request.defaultExtension = "zmf";
    configureFileDialog(dialog, request);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog.defaultSuffix(), "zmf");
    EXPECT_FALSE(dialog.filter() & QDir::CaseSensitive);
    // The dialog's own file model is the way to see which names it offers. Qt's widget dialog has
    // one as a child.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // Set up before the dialog is shown, so a folder that loads during show is still noticed. The
    // wait is then skipped, as it would be for a signal that has already come.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.show();
    if (loaded.isEmpty()) {
        ASSERT_TRUE(loaded.wait(5000));
    }
    const QModelIndex root = model->index(QString::fromStdString(dir.string()));
    QStringList shown;
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        // Names that do not match can remain in the model as disabled rows, so the enabled flag
        // and not the mere presence tells what can be chosen.
        if (model->flags(index) & Qt::ItemIsEnabled) {
            shown << model->fileName(index);
        }
    }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"a.ZMF", "b.zmf", "c.Zmf"}));
    dialog.reject();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace partivona::testing
