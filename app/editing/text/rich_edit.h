// The rich-edit control of the text and lyric editors, over QTextEdit: character formats in the system's
// 60-byte record with its masks (a mask bit is set only when the value is uniform over the selection),
// paragraph alignment and space after, the text as UTF-16 with CR (13) as the paragraph break, replacing
// the selection, character positions, and the page-rotation (vertical text) flag.
//
// Qt keeps no character set, pitch-and-family or exact twips; they ride on the Qt formats as user
// properties, so that what was set is read back unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QTextCharFormat>
#include <QTextEdit>

#include "platform/core/rect.h"

namespace partivona {

// Masks and effects of the character format record.
inline constexpr std::uint32_t CFM_BOLD = 0x00000001;
inline constexpr std::uint32_t CFM_ITALIC = 0x00000002;
inline constexpr std::uint32_t CFM_UNDERLINE = 0x00000004;
inline constexpr std::uint32_t CFM_STRIKEOUT = 0x00000008;
inline constexpr std::uint32_t CFM_PROTECTED = 0x00000010;
inline constexpr std::uint32_t CFM_LINK = 0x00000020;
inline constexpr std::uint32_t CFM_CHARSET = 0x08000000;
inline constexpr std::uint32_t CFM_OFFSET = 0x10000000;
inline constexpr std::uint32_t CFM_FACE = 0x20000000;
inline constexpr std::uint32_t CFM_COLOR = 0x40000000;
inline constexpr std::uint32_t CFM_SIZE = 0x80000000;
inline constexpr std::uint32_t CFM_ALL = 0xF800003F;
inline constexpr std::uint32_t CFE_BOLD = 0x00000001;
inline constexpr std::uint32_t CFE_ITALIC = 0x00000002;
inline constexpr std::uint32_t CFE_UNDERLINE = 0x00000004;
inline constexpr std::uint32_t CFE_AUTOCOLOR = 0x40000000;
// The effect bits a run or lyric record stores, and their masks.
inline constexpr std::uint32_t kStoredEffectMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
// The mask the editors read a format with.
inline constexpr std::uint32_t kEditorReadMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_CHARSET;

inline constexpr std::size_t kCharFormatBytes = 60;
inline constexpr std::size_t kFaceNameBytes = 32;

// The character format record. The face name is UTF-8 here; the 60-byte form holds it in the code page.
struct CharFormat {
    std::uint32_t cbSize = kCharFormatBytes;
    std::uint32_t dwMask = 0;
    std::uint32_t dwEffects = 0;
    std::int32_t yHeight = 0;  // twips
    std::int32_t yOffset = 0;
    std::uint32_t crTextColor = 0;  // COLORREF 0x00BBGGRR
    std::uint8_t bCharSet = 0;
    std::uint8_t bPitchAndFamily = 0;
    std::string szFaceName;
    bool operator==(const CharFormat&) const = default;
};
std::array<std::uint8_t, kCharFormatBytes> toRecord(const CharFormat& format);
CharFormat fromRecord(const std::array<std::uint8_t, kCharFormatBytes>& record);

class RichEdit : public QTextEdit {
public:
    explicit RichEdit(QWidget* parent = nullptr);

    // The selection's format (the insertion point's when nothing is selected); the result is the mask
    // of the fields uniform over the selection (as the format's dwMask).
    std::uint32_t GetSelectionCharFormat(CharFormat& format) const;
    // Applies the fields of format.dwMask to the selection (to the insertion point when empty).
    void SetSelectionCharFormat(const CharFormat& format);
    // The format new text takes where no other applies, and the insertion point's.
    void SetDefaultCharFormat(const CharFormat& format);
    const CharFormat& defaultCharFormat() const { return default_; }

    // The format of the character at index (the selection is not changed).
    CharFormat charFormatAt(int index) const;
    // Paragraph alignment of the selection's paragraphs (Qt alignment flags) and of the paragraph at index.
    void setSelectionAlignment(Qt::Alignment alignment);
    Qt::Alignment alignmentAt(int index) const;
    // Space after the paragraphs, in twips.
    void setSelectionSpaceAfter(std::int32_t twips);
    std::int32_t spaceAfterAt(int index) const;

    // The whole text as UTF-16, paragraphs ended by CR (13).
    std::u16string text16() const;
    int textLength() const;
    // Replaces the selection by text: CR, LF and CR LF each become one paragraph break.
    void ReplaceSel(const std::u16string& text);
    void SetSel(int start, int end);
    int selectionStart() const;
    int selectionEnd() const;
    // The top-left corner of the character at index, in client pixels.
    CPoint PosFromChar(int index) const;

    // Vertical text: kept and reported; Qt shows it horizontally.
    void setPageRotate(bool on) { pageRotate_ = on; }
    bool pageRotate() const { return pageRotate_; }

private:
    CharFormat default_;
    bool pageRotate_ = false;
};

// Qt's view of a format: the fields of format.dwMask (size in twips to points, colour from COLORREF).
QTextCharFormat toQtFormat(const CharFormat& format);
CharFormat fromQtFormat(const QTextCharFormat& qt);

}  // namespace partivona
