// The in-place lyric editor: a narrow frame over the current block around the caret staff, whose rows are
// the staff's lyric lines (each with a handle on the right edge), and a small rich edit that floats under
// the current note on the current line and holds the syllable being typed. Each syllable is a lyric symbol
// (kind 25) of its note, its characters and format in a lyric record.
//
// The lines of a block live in every measure's head as eight signed 16-bit offsets from the staff's y
// (-32768 and 32767: no line). The editor keeps one table for the block and writes it into every measure.
//
// Each selection of an entry opens an undo step holding the block's measures on the staff.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/editing/text/rich_edit.h"
#include "app/editing/text/text_edit_ctrl.h"
#include "platform/core/rect.h"

class CKvBlock;
class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvPage;
class CKvStaff;
class QImage;

namespace partivona {

inline constexpr int kLyricsEditCtrlId = 25250;
inline constexpr int kLyricsEditWndId = 25251;
// The messages the rich edit sends to its frame.
inline constexpr int WM_LYRIC_NEXT_NOTE = 1164;
inline constexpr int WM_LYRIC_PREV_NOTE = 1165;
inline constexpr int WM_LYRIC_PREV_LINE = 1166;  // wParam not 0: move the current line up one unit
inline constexpr int WM_LYRIC_NEXT_LINE = 1167;  // wParam not 0: move it down one unit
inline constexpr std::uint32_t kDeleteLineQuestion = 62033;
inline constexpr std::uint32_t kLyricMemoryMessage = 62182;

inline constexpr std::int16_t kNoLyricLine = -32768;
inline constexpr std::int16_t kNoLyricLineToo = 32767;
inline constexpr std::int16_t kFirstLineOffset = 20;  // line 1 of a block without lines

// What the lyric editor needs of its view beyond the mapping: the caret, repainting, the end of in-place
// editing (the editing controller's), a beep, and the view's window image for the drag markers.
class LyricEditorView : public EditorView {
public:
    virtual void ScrollToCaret() {}
    virtual void HideCaret() {}
    virtual void Repaint() {}
    // Ends in-place editing (the editing controller's); the editor may call it from its own handlers, so the
    // controller deletes it later (deleteLater), never inside the call.
    virtual void EndInPlaceEditing() {}
    virtual QImage* windowImage() { return nullptr; }
};

struct LyricEntry {
    std::int16_t meas = 0;  // index in the staff
    CKvMsg* note = nullptr;
};

class CLyricsEditCtrl;

// The syllable's rich edit: Space, Tab and Enter move on, Backspace on an empty syllable moves back, Up and
// Down change lines (with Ctrl move the line); typed spaces and tabs are swallowed and a syllable holds at
// most 118 characters (typing beeps, a paste is cut).
class CLyricsEditWnd : public RichEdit {
public:
    CLyricsEditWnd(CLyricsEditCtrl* owner, LyricEditorView& view);
    CLyricsEditCtrl* owner() const { return owner_; }
    void ToggleCharEffect(std::uint32_t effect, std::uint32_t bit);
    int OnUpdateCharEffect(std::uint32_t effect, std::uint32_t bit);
    // The selection's format with its height at 100 %.
    CharFormat GetLyricCharFormat();
    // The format (height at 100 %) on the whole syllable, the selection kept; focus; fit.
    void SetLyricCharFormat(const CharFormat& format);
    void SetLyricColor(COLORREF colour);
    // Places the window at anchor (page units: x the centre, y the top) for the text's size.
    void Fit();

    CPoint anchor;            // page units
    CKvMsg* lyric = nullptr;  // the symbol whose record is edited; null for a new syllable
    int zoom = 100;
    COLORREF colour = 0;
    int textHeight = 0;       // pixels

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    CLyricsEditCtrl* owner_;
    LyricEditorView& view_;
};

class CLyricsEditCtrl : public QWidget {
public:
    enum DragKind : std::int16_t { None = 0, TopEdge, BottomEdge, AllLines, OneLine, NewLine };

    CLyricsEditCtrl(CKvDoc& doc, LyricEditorView& view);
    ~CLyricsEditCtrl() override;

    // Fills the note list for the caret's block and staff and selects entry 0; false when the block gives
    // no entry (the caller frees the editor).
    bool Create();
    int SetZoom(int zoom);
    bool FillNoteList(CKvBlock& block);
    void SelectEntry(int index);
    void CommitSyllable();
    // The rich edit's messages (1164-1167).
    void OnLyricMessage(int message, int wParam, bool ctrl = false);

    CLyricsEditWnd* richEdit() const { return rich_.get(); }
    const std::vector<LyricEntry>& entries() const { return entries_; }
    int currentEntry() const { return current_; }
    int currentLine() const { return line_; }
    const std::array<std::int16_t, 8>& lineTable() const { return table_; }
    CKvBlock* block() const { return block_; }
    int rowHeight() const { return rowHeight_; }
    // The page y of a line (the staff's y plus its offset).
    int lineY(int line) const;
    bool lineExists(int line) const;
    const CRect& framePageRect() const { return framePage_; }
    DragKind dragKind() const { return drag_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void writeTable(bool wholeStaff);
    void placeFrame();
    void placeRichEdit();
    int staffY() const;
    int firstExistingLine() const;
    // Frame pixels of a page y.
    int frameY(int pageY) const;
    void moveToNextNote();
    void moveToPrevNote(bool backspace);
    void moveLine(int delta, bool wholeStaff);
    void changeLine(int direction);
    void drawMarker(int pageY);
    void deleteLine(int line);
    std::vector<std::pair<CKvPage*, CKvBlock*>> blocks() const;
    CKvMeas* measOf(const LyricEntry& entry) const;

    CKvDoc& doc_;
    LyricEditorView& view_;
    std::vector<LyricEntry> entries_;
    int current_ = -1;
    std::array<std::int16_t, 8> table_{};
    CKvBlock* block_ = nullptr;
    CKvPage* page_ = nullptr;
    CKvStaff* staff_ = nullptr;
    int row_ = 0;
    int line_ = 0;
    CRect frameClient_;
    CRect framePage_{10, 0, 25, 1};
    int zoom_ = 100;
    int rowHeight_ = 9;
    DragKind drag_ = None;
    int dragLine_ = -1;
    int newLineOffset_ = 0;
    QPoint press_;
    QPoint last_;
    std::vector<int> markers_;  // page ys of the markers drawn on the window image
    std::unique_ptr<CLyricsEditWnd> rich_;
    bool closing_ = false;
};

// Makes the lyric editor for the caret's block and staff; null when it cannot open there.
std::unique_ptr<CLyricsEditCtrl> CreateLyricEditor(CKvDoc& doc, LyricEditorView& view);

}  // namespace partivona
