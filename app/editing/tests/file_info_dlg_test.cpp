/*
 * Drives the file information dialog without a user: the controls are filled directly, accept() is
 * called, and the outcome is read from the dialog's result and from the ScoreFileBlocks it was
 * built on. Accepted texts are then followed through a saved file into a second dialog. Refusals
 * are seen through the fixture's recording presenter and must leave the blocks as they were. The
 * last test checks instead that registration fills the document's dialog table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/dialogs/file_info_dlg.h"
#include "app/editing/tests/dialog_look.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/tests/doc_fixture.h"
#include "platform/core/ini_profile.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;
using testing_dialogs::look;

using FileInfo = DialogTest;

// The position ties things together: entry i goes into dialog.field(i) and must come back under
// order[i] below, so the three lists have to keep the same order. Entries are UTF-8 bytes, which
// is why they pass through fromUtf8 on the way into Qt.
const char* const kTexts[] = {"Sonatine", "伊藤", "詞", "Arr.", "(c) 2026", "sixth"};

TEST_F(FileInfo, SevenTextsAreSavedAndReadBack) {
    ScoreFileBlocks blocks;
    blocks.setText(HeaderText::Title, "Old");
    CDlgFileInfo dialog(blocks, &help, nullptr);
    EXPECT_EQ(controlById<QLineEdit>(dialog, 1219)->text(), "Old");
    for (std::size_t i = 0; i < CDlgFileInfo::kFields.size(); ++i)
        dialog.field(i)->setText(QString::fromUtf8(kTexts[i]));
    dialog.documentText()->setPlainText("line one\nline two");
    look(dialog, "file_info");
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    CKvDoc doc;
    testing_doc::setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
    const auto path = std::filesystem::path(::testing::TempDir()) / "file_info.zmf";
    // The dialog was given blocks by reference and accept() wrote the fields into it, so saving
    // this object tests what the dialog stored. Loading goes into fresh objects, so nothing can
    // match by being left over.
    ASSERT_TRUE(SaveScoreFile(path.string(), ScoreFileType::Zmf, blocks, doc));
    ScoreFileBlocks read;
    CKvDoc readDoc;
    ASSERT_EQ(LoadScoreFile(path.string(), read, readDoc, ScoreFileType::Zmf), 1);
    const HeaderText order[] = {HeaderText::Title, HeaderText::Composer, HeaderText::Lyricist,
                                HeaderText::Arranger, HeaderText::Copyright, HeaderText::Sixth};
    for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(read.text(order[i]), kTexts[i]) << i;
    EXPECT_EQ(read.documentText, "line one\nline two");

    CDlgFileInfo again(read, &help, nullptr);
    EXPECT_EQ(controlById<QLineEdit>(again, 1221)->text(), QString::fromUtf8("伊藤"));
    controlById<QPushButton>(again, IDHELP)->click();
    // Both dialogs share the fixture's help recorder, so a single topic also shows that opening
    // and accepting the first one asked for no help.
    EXPECT_EQ(help.topics, std::vector<std::string>{kHelpFileInfoTopic});
}

// The limits count encoded bytes, not characters. U+3042 takes two bytes, so 127 of them make 254
// and pass in field 4, while 128 make 256 and fail. In field 5, 63 of them plus "bb" give 126 + 2
// = 128 bytes, one more than the 127 that pass.
TEST_F(FileInfo, TextsLongerThanTheirFieldsAreRefusedNotCut) {
    struct Case {
        std::size_t field;
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {0, QString(255, 'a'), true},
        {0, QString(256, 'a'), false},
        {4, QString(127, QChar(0x3042)), true},   // 254 code-page bytes
        {4, QString(128, QChar(0x3042)), false},  // 256
        {5, QString(127, 'b'), true},
        {5, QString(128, 'b'), false},
        {5, QString(63, QChar(0x3042)) + "bb", false},  // 128 bytes though 65 characters
    };
    for (const Case& c : cases) {
        // The presenter belongs to the fixture and keeps its messages from round to round; without
        // clearing, the count of one below would fail from the second refusal on.
        presenter.shown.clear();
        ScoreFileBlocks blocks;
        CDlgFileInfo dialog(blocks, nullptr, nullptr);
        dialog.show();
        // QApplication::focusWidget() reports a widget only in the active window, so the dialog
        // must be shown and activated before the focus check can succeed.
        QApplication::setActiveWindow(&dialog);
        dialog.field(c.field)->setText(c.text);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.field << " " << c.text.size();
        const HeaderText which = CDlgFileInfo::kFields[c.field].text;
        if (c.accepted) {
            EXPECT_EQ(blocks.text(which), c.text.toStdString());
            continue;
        }
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].text, textLengthMessage(CDlgFileInfo::kFields[c.field].maxBytes));
        EXPECT_EQ(QApplication::focusWidget(), dialog.field(c.field));
        EXPECT_EQ(blocks.text(which), "");  // nothing taken over
    }
}

// One byte over the limit is refused and the limit itself is accepted. The same dialog is used for
// both, which also shows that a refusal leaves it usable.
TEST_F(FileInfo, ADocumentTextTheFileCannotCountIsRefused) {
    ScoreFileBlocks blocks;
    CDlgFileInfo dialog(blocks, nullptr, nullptr);
    dialog.documentText()->setPlainText(QString(static_cast<int>(CDlgFileInfo::kMaxDocumentTextBytes) + 1, 'x'));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(blocks.documentText.empty());
    dialog.documentText()->setPlainText(QString(static_cast<int>(CDlgFileInfo::kMaxDocumentTextBytes), 'x'));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace partivona

#include "app/editing/dialogs/editing_seams.h"
#include "app/editing/dialogs/register_dialogs.h"
#include "app/shell/doc_services.h"

namespace partivona {
namespace {

TEST_F(FileInfo, TheDocumentsDialogTableGetsTheThreeDialogs) {
    DocServices services;
    PitchOps ops;
    const std::string profile = (std::filesystem::path(::testing::TempDir()) / "register.ini").string();
    registerEditingDialogs(services, ops, EditingDialogHost{[profile] { return profile; }, [this] { return &help; }, {}});
    // Being present is not enough: the stored entry must also test true, so an empty one fails.
    // The count comes first because at() would throw for a missing key.
    for (StructureDialog d : {StructureDialog::PitchSet, StructureDialog::FileInfo, StructureDialog::SelNoteReport})
        EXPECT_TRUE(services.dialogs.count(d) && services.dialogs.at(d)) << static_cast<int>(d);
}

}  // namespace
}  // namespace partivona
