/*
 * Shows the score's header texts and notes for editing and writes them back when OK succeeds. The
 * constructor fills one line edit per kFields entry, and accept() walks the same table by the same
 * index, so edits, limits and header places stay in step. Until then blocks_ is only read, so
 * Cancel has nothing to undo.
 */
#include "app/editing/dialogs/file_info_dlg.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/editing/dialogs/dialog_support.h"
#include "app/shell/help_opener.h"
#include "platform/core/codepage.h"
#include "platform/ui/message_box.h"

namespace partivona {

CDlgFileInfo::CDlgFileInfo(ScoreFileBlocks& blocks, HelpOpener* help, QWidget* parent)
    : QDialog(parent), blocks_(blocks), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle("File Information");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        auto* edit = new QLineEdit(QString::fromStdString(blocks_.text(kFields[i].text)));
        setControlId(*edit, kFields[i].id);
        edit->setMinimumWidth(320);
        form->addRow(kFields[i].label, edit);
        edits_[i] = edit;
    }
    documentText_ = new QPlainTextEdit(QString::fromStdString(blocks_.documentText));
    setControlId(*documentText_, IDC_DOCUMENT_TEXT);
    documentText_->setFixedHeight(90);
    form->addRow("Notes", documentText_);
    // help_ may be null; the handler then does nothing.
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpFileInfoTopic, this);
    });
}

// Checks every text before storing any, so a refusal at the last field leaves the header as it
// was.
void CDlgFileInfo::accept() {
    DataCheck check;
    std::array<std::string, kFields.size()> texts;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const auto text = check.text(*edits_[i], kFields[i].maxBytes);
        if (!text) return;
        texts[i] = *text;
    }
    const std::string document = documentText_->toPlainText().toStdString();
    // The limit applies to the code-page form while UTF-8 is what gets kept: an accented letter
    // can be two bytes in UTF-8 and one in the code page.
    if (platform::utf8ToCodePage(document).size() > kMaxDocumentTextBytes) {
        platform::ui::showMessageText(textLengthMessage(kMaxDocumentTextBytes),
                                      platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        documentText_->setFocus();
        return;
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) blocks_.setText(kFields[i].text, texts[i]);
    blocks_.documentText = document;
    QDialog::accept();
}

}  // namespace partivona
