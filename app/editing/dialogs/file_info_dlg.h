// CDlgFileInfo (dialog 262, command 26308): the summary texts of the active score: the six header texts
// and the document text, which the document saves with the score. Lengths are counted in code-page bytes
// as the file stores them; a longer text is refused, never cut.
#pragma once

#include <array>
#include <cstddef>

#include <QDialog>

#include "app/shell/score_file.h"

class QLineEdit;
class QPlainTextEdit;

namespace partivona {

class HelpOpener;

// Help context 37 of the help file.
inline constexpr const char* kHelpFileInfoTopic = "context37.htm";

class CDlgFileInfo : public QDialog {
public:
    static constexpr int IDD = 262;
    static constexpr int IDC_DOCUMENT_TEXT = 1194;
    // The document text's length is stored in 16 bits with its terminator.
    static constexpr std::size_t kMaxDocumentTextBytes = partivona::kMaxDocumentTextBytes;

    // One header text: its control, its place in the header and its longest text in code-page bytes.
    struct Field {
        int id;
        HeaderText text;
        std::size_t maxBytes;
        const char* label;
    };
    // In control order.
    static constexpr std::array<Field, 6> kFields = {{
        {1219, HeaderText::Title, 255, "Title"},
        {1221, HeaderText::Composer, 255, "Composer"},
        {1220, HeaderText::Lyricist, 255, "Lyricist"},
        {1189, HeaderText::Arranger, 255, "Arranger"},
        {1197, HeaderText::Copyright, 255, "Copyright"},
        {1191, HeaderText::Sixth, 127, "Comment"},
    }};

    // blocks: the active document's header blocks, changed on OK only.
    CDlgFileInfo(ScoreFileBlocks& blocks, HelpOpener* help, QWidget* parent);

    QLineEdit* field(std::size_t i) const { return edits_[i]; }
    QPlainTextEdit* documentText() const { return documentText_; }

    void accept() override;

private:
    ScoreFileBlocks& blocks_;
    HelpOpener* help_;
    std::array<QLineEdit*, kFields.size()> edits_{};
    QPlainTextEdit* documentText_;
};

}  // namespace partivona
