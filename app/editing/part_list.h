// CTreeListLite: the owner-drawn list of the score's parts in the part panel. One line per staff and,
// for an expanded staff, eight voice lines; columns: number, name, transposition, channel, instrument and a
// volume slider, each edited in place (name editor, staff drag, transposition dialog, channel and instrument
// menus, slider drag).
// The items and their edits are PartListModel's; this widget draws them through a device context and
// turns the mouse into those edits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QWidget>

#include "app/editing/part_list_model.h"
#include "platform/core/colorref.h"
#include "platform/core/rect.h"
#include "platform/gdi/gdi_objects.h"

class CDC;
class CKvDoc;
class QLineEdit;
class QMenu;
class QPainter;

namespace platform::gdi {
class QtFontEngine;
}

namespace partivona {

class CDravelDoc;
class CDlgPartSet_Key;

inline constexpr int kPartLineHeight = 18;       // pixels
inline constexpr int kPartColumns = 9;
inline constexpr int kPartNameColumn = 2;
inline constexpr int kPartTransposeColumn = 5;  // empty unless the host gives it a width
inline constexpr int kNoItem = 0xFFFF;
inline constexpr int kChannelMenuFirst = 156;    // 156..171
inline constexpr int kInstrumentMenuFirst = 180;  // 180..195
inline constexpr int kMaxStaffNameChars = 32;
inline constexpr int kVoiceIndent = 40;          // pixels of a voice line's name
inline constexpr COLORREF kCurrentLineBack = RGB(0, 0, 0x80);  // navy
inline constexpr COLORREF kVoiceText = RGB(0, 0, 0xC0);        // dark blue
inline constexpr COLORREF kFrameGrey = RGB(0x7F, 0x7F, 0x7F);
inline constexpr COLORREF kGrooveGrey = RGB(0xC0, 0xC0, 0xC0);
inline constexpr int kThumbWidth = 9, kThumbHeight = 15;
inline constexpr int kInstrumentItemWidth = 100, kInstrumentItemHeight = 32;  // an instrument menu item
inline constexpr int kInstrumentBitmapInset = 2;  // the group picture's place in its item
inline constexpr int kInstrumentNameX = 36, kInstrumentNameY = 10;
inline constexpr const char* kThumbBitmap = "IDB_TREELIST_VOLUME_THUMB";
inline constexpr std::uint32_t IDS_DRAG_VOICE_TIP = 62128;  // the drag tip on a voice line: number, name, line
inline constexpr int kTipShowMs = 10000;  // how long a drag tip stays

// Every pixel of bitmap that is exactly pure blue RGB(0, 0, 255) takes colour; pure blue itself changes
// nothing.
void ReplaceBlueInBitmap(QImage& bitmap, COLORREF colour);

// What the list needs of the program around it.
struct PartListHost {
    // True while a playback runs (no name editor, no channel change).
    std::function<bool()> playing = [] { return false; };
    // The sequencer to send program changes and volumes to; null while another document plays.
    std::function<ScoreSequencer*()> sequencer = [] { return nullptr; };
    // The score changed its staff order or names: repaint (and re-indent for the names).
    std::function<void(bool namesChanged)> scoreChanged = [](bool) {};
    // The part transposition dialog on a staff's value; nullopt on cancel.
    std::function<std::optional<int>(int transposition)> askTransposition;
    // The document's key flag: cleared while the name editor holds the keyboard, set when it closes.
    std::function<void(bool)> setKeyFlag = [](bool) {};
    // A bitmap of the resource bundle by id ("346") or name; null when missing. Unset: the program's bundle.
    std::function<QImage(const std::string& name)> bitmap;
};

class CTreeListLite : public QWidget {
public:
    static constexpr int IDC = 3220;

    CTreeListLite(PartListOps& ops, const platform::IniProfile* devices, PartListHost host, QWidget* parent);
    ~CTreeListLite() override;

    // Fills the list from the document; the height in pixels that shows every line.
    int LoadParts(CDravelDoc& doc);
    int LoadParts(CKvDoc& doc);
    // Shows or hides the voice lines of the current line's staff.
    void ToggleExpanded();
    void Clear();
    PartListModel& model() { return model_; }

    // The column extents (x from, x to), as the header sizes its columns.
    const std::array<CRect, kPartColumns>& columns() const { return columns_; }
    void setColumnExtent(int column, int left, int right);

    // The in-place name editor (the host's edit box; not owned).
    void setNameEditor(QLineEdit* editor);
    QLineEdit* nameEditor() const { return editor_; }
    // Takes the editor's text as the name; keepOpen 0 also closes it.
    void CommitNameEditor(int keepOpen);

    // The lines: (staff, line) of each list line.
    struct LineRef {
        int staff;
        int line;
    };
    const std::vector<LineRef>& lines() const { return lines_; }
    int currentLine() const { return current_; }
    void setCurrentLine(int line);
    // The column under x, or -1.
    int columnAt(int x) const;

    // Draws list line i with its top at y (current: the current line's colours).
    void DrawLine(CDC& dc, int i, int top, bool current);
    // Draws instrument menu item group (0..15) into item, selected in the highlight colours.
    void DrawInstrumentItem(CDC& dc, const CRect& item, int group, bool selected);
    // The same onto a Qt painter (the menu's own drawing).
    void PaintInstrumentItem(QPainter& painter, const QRect& item, int group, bool selected);
    // The colours of the instrument menu (from the menu's palette at construction): background and text,
    // normal and highlighted. Setting them recolours the group pictures.
    struct MenuColours {
        COLORREF back, text, highlight, highlightText;
    };
    void setMenuColours(const MenuColours& colours);
    const MenuColours& menuColours() const { return menuColours_; }

    QMenu* channelMenu() const { return channelMenu_; }
    QMenu* instrumentMenu() const { return instrumentMenu_; }
    // What the open menu acts on.
    int menuStaff() const { return menuStaff_; }
    // The drag tool tip's text while a staff is pressed (tools 1 and 2: the number and the name columns).
    const std::string& dragTip() const { return dragTip_; }
    // Whether the thumb and the group pictures were found.
    bool hasThumb() const { return thumb_ != nullptr; }
    bool hasGroupBitmaps() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Hit {
        int line = kNoItem;
        int column = -1;
    };
    Hit hitTest(QPoint p);
    void refill();
    void chooseChannel(int channel);
    void chooseInstrument(int group);
    void volumeFromCursor(int line, int x, int y);
    void openNameEditor(int line);
    void updateDragTip(int line, bool ctrl, QPoint at);
    void loadBitmaps();

    PartListModel model_;
    PartListHost host_;
    std::array<CRect, kPartColumns> columns_;
    std::vector<LineRef> lines_;
    int current_ = -1;
    QLineEdit* editor_ = nullptr;
    int editStaff_ = kNoItem;     // the staff whose name the editor edits
    bool nameStepOpen_ = false;  // the rename step of this edit is open
    bool pressed_ = false;
    int pressedLine_ = kNoItem;
    int pressedStaff_ = kNoItem;
    int pressedColumn_ = -1;
    int menuStaff_ = kNoItem;
    int menuLine_ = 0;
    std::string dragTip_;
    QMenu* channelMenu_;
    QMenu* instrumentMenu_;
    std::unique_ptr<platform::gdi::QtFontEngine> fonts_;
    MenuColours menuColours_{};
    HBITMAP thumb_;
    std::array<QImage, 16> groupPictures_;  // as loaded, pure blue where the menu shows through
    std::array<HBITMAP, 16> groupNormal_;
    std::array<HBITMAP, 16> groupSelected_;
};

}  // namespace partivona
