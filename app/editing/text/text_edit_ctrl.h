// The in-place text editor: a small frame over a text's frame rectangle on the score page, with eight
// sizing handles, that can be moved and resized inside limits, and the rich edit in it where the text is
// typed with mixed formats. The editing controller creates, loads, commits and destroys it.
//
// The editor reaches its view through EditorView (the score view in the program, a bare widget in tests).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <QWidget>

#include "app/editing/text/rich_edit.h"
#include "platform/core/colorref.h"
#include "platform/core/rect.h"

class CFontDatas;

namespace partivona {

class CCmdUI;

// The view an in-place editor lies on: its widget, the page-to-client mapping at the view's zoom and the
// document's vertical resolution.
class EditorView {
public:
    virtual ~EditorView() = default;
    virtual QWidget* widget() = 0;
    virtual CRect DocToClientRect(const CRect& page) const = 0;
    virtual CPoint DocToClientPoint(CPoint page) const = 0;
    virtual CPoint ClientToDocPoint(CPoint client) const = 0;
    virtual int verticalDpi() const = 0;
    virtual void Beep() {}
};

inline constexpr int kTextEditCtrlId = 25252;
inline constexpr int kTextEditWndId = 25253;
inline constexpr std::uint32_t kDefaultFaceStringId = 40305;
inline constexpr int kMinEditorPixels = 20;  // a frame never gets narrower or lower
// The effect commands of the view and the bits they toggle.
inline constexpr int ID_CHAR_BOLD = 25111;
inline constexpr int ID_CHAR_ITALIC = 25112;
inline constexpr int ID_CHAR_UNDERLINE = 25113;

class CTextEditCtrl;

// The rich edit of the text editor; a typed Tab is swallowed. Typing, pasting and input-method text that
// would make the text's run pass the 32,767 bytes of a head are refused with a beep (a paste is cut).
class CTextEditWnd : public RichEdit {
public:
    CTextEditWnd(CTextEditCtrl* owner, EditorView& view);
    // How many more characters may be added in the worst case (each with every attribute item).
    int roomForCharacters() const;
    CTextEditCtrl* owner() const { return owner_; }
    int inset() const { return inset_; }
    void setInset(int inset) { inset_ = inset; }
    int textHeight() const { return height_; }
    void setTextHeight(int height) { height_ = height; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    CTextEditCtrl* owner_;
    EditorView& view_;
    int inset_ = 0;
    int height_ = 0;
};

class CTextEditCtrl : public QWidget {
public:
    enum DragMode : std::int16_t { None = 0, TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight, Move };

    explicit CTextEditCtrl(EditorView& view);
    ~CTextEditCtrl() override;

    // Creates the frame at rect (client pixels of the view; a width under 20 becomes 100, a height under 20
    // becomes 25) and the rich edit in it. pageRect is the frame in page units, limits the movement limits.
    // False when the rich edit cannot be made.
    bool Create(const CRect& clientRect, const CRect& pageRect, const CRect& limits);

    int SetZoom(int zoom);
    // Empties the rich edit, takes zoom when above 0 and loads the run (vertical: page rotation on).
    void LoadText(int zoom, std::span<const std::uint8_t> run, int vertical, const CFontDatas& fonts);
    // The format with its height at 100 % applied to the selection at the zoom.
    void SetSelCharFormat(const CharFormat& format);
    void SetParaAlignment(int code);
    void SetTextColor(COLORREF colour);
    void ToggleCharEffect(std::uint32_t effect, std::uint32_t bit);
    void OnUpdateCharEffect(CCmdUI& ui, std::uint32_t effect, std::uint32_t bit);
    void Copy();
    void Cut();
    void Paste();
    void Undo();

    // The drag mode a press at (x, y) of a frame of size w x h starts.
    static DragMode zoneAt(int x, int y, int w, int h);

    CTextEditWnd* richEdit() const { return rich_.get(); }
    int zoom() const { return zoom_; }
    const CRect& frameRect() const { return pageRect_; }
    const CRect& windowRect() const { return clientRect_; }
    DragMode dragMode() const { return dragMode_; }
    std::int16_t sizeTable(int points) const { return sizes_[static_cast<std::size_t>(points - 1)]; }

    std::uint32_t m_nPageText = 0;  // 1 for a page text
    std::uint32_t m_dwFrame = 0;    // the edited text's frame word; 0 for a new text
    std::uint32_t m_fDocText = 0;   // set when the document's own text is edited

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fillSizeTable();
    void UpdateSizingCursor(DragMode mode);
    bool insideLimits(CPoint clientPoint) const;
    void placeWindow(const CRect& client);
    void layoutRichEdit();

    EditorView& view_;
    std::array<std::int16_t, 100> sizes_{};
    CRect pageRect_;
    CRect clientRect_;
    CRect limits_;
    int zoom_ = 100;
    std::unique_ptr<CTextEditWnd> rich_;
    DragMode dragMode_ = None;
    QPoint press_;
    CRect pressRect_;
};

}  // namespace partivona
