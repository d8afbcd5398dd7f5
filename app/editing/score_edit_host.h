// What the in-place editors of the editing controller see of the score view, and the edit commands'
// view of an open editor's rich edit.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextEdit>

#include "app/editing/text/lyrics_edit_ctrl.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "platform/ui/message_box.h"

namespace partivona {

class CScoreEdit;

class ScoreEditViewHost : public LyricEditorView {
public:
    ScoreEditViewHost(CDravelView& view, CScoreEdit& edit) : view_(view), edit_(edit) {}
    QWidget* widget() override { return &view_; }
    CRect DocToClientRect(const CRect& page) const override { return view_.DocToClientRect(page); }
    CPoint DocToClientPoint(CPoint page) const override { return view_.DocToClientPoint(page); }
    CPoint ClientToDocPoint(CPoint client) const override { return view_.ClientToDocPoint(client); }
    int verticalDpi() const override { return view_.GetDocument() ? view_.GetDocument()->m_nDisplayDpiY : 96; }
    void Beep() override { platform::ui::messageBeep(0xFFFFFFFFu); }
    void ScrollToCaret() override { view_.ScrollToCaret(0); }
    void HideCaret() override { view_.HideCaret(); }
    void Repaint() override { view_.InvalidateAll(); }
    void EndInPlaceEditing() override;

private:
    CDravelView& view_;
    CScoreEdit& edit_;
};

// Undo, the clipboard and the selection test of one rich edit.
class RichEditCommands : public InPlaceEditor {
public:
    void bind(QTextEdit* rich) { rich_ = rich; }
    void Undo() override {
        if (rich_) rich_->undo();
    }
    void Cut() override {
        if (rich_) rich_->cut();
    }
    void Copy() override {
        if (rich_) rich_->copy();
    }
    void Paste() override {
        if (rich_) rich_->paste();
    }
    bool HasSelectedText() const override { return rich_ && rich_->textCursor().hasSelection(); }
    bool CanPaste() const override { return rich_ && rich_->canPaste(); }

private:
    QTextEdit* rich_ = nullptr;
};

}  // namespace partivona
