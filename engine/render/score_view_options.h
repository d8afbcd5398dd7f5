// The document options and model fields the renderer reads, in one place. Values that the options
// record does not carry as named fields yet take their documented defaults here.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/colorref.h"
#include "platform/core/logfont.h"

class CKvBlock;
class CKvCtrlTool;
class CKvDoc;
class CKvStaff;

namespace quorbel {

// Measure-number flags.
inline constexpr std::uint32_t kMeasNumFirstUnnumbered = 1;  // the score's first measure has no number
inline constexpr std::uint32_t kMeasNumPickup = 2;           // the first measure is a pickup (counts -1)
inline constexpr std::uint32_t kMeasNumFromZero = 4;         // numbers start at 0
inline constexpr std::uint32_t kMeasNumFramed = 8;           // a frame around each number

// A font description of a face, height in points, weight and italic.
inline LOGFONTA defaultFont(const char* face, int points, int weight, bool italic) {
    LOGFONTA lf;
    lf.lfHeight = points;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = 1;
    lf.setFaceName(face);
    return lf;
}

struct RenderOptions {
    COLORREF background = 0xFFFFFF;
    COLORREF allVoices = 0;       // colour of every voice when all are shown
    COLORREF otherVoices = 0x808080;
    COLORREF ossia = 0;
    int currentVoice = 0;
    std::uint16_t hiddenVoiceMask = 0xFF;  // bit 0x80 << v hides voice v (1..8); the display word
    std::uint8_t displayFlags = 0xFF;   // 0x80: whole rest in empty measures
    int openingBarSingleStaff = 0;
    int clefFirstSystemOnly = 0;
    // Gaps in quarter staff spaces.
    int clefGap = 4;
    int keyGap = 1;
    int timeGap = 4;
    int signatureGap = 4;
    int measureStartGap = 7;
    int endMargin = 4;
    int courtesyTime = 1;
    int courtesyKey = 1;
    int naturalSetting = 0;       // cancelling naturals: 0 left of the staff, 1 before the key, 2 only to C
    int keyLead = 2;              // before the first key accidental (quarter staff spaces)
    int timeMargin = 2;           // before a time signature (quarter staff spaces)
    // Numbered notation, sizes in quarter staff spaces (font sizes in sixteenths of the music font).
    const char* digitFace = "Liberation Sans";
    int digitSize = 12;
    int numberDotSize = 12;
    int numberDotSpacing = 3;
    int numberOctaveDotSize = 12;
    int numberOctaveDotSpacing = 2;
    int numberLineThickness = 1;
    int numberUnderlineGap = 2;
    int numberSlurHeight = 8;
    const char* keyLabelFace = "Liberation Sans";
    int keyLabelSize = 8;
    int keyLabelX = 0;
    int keyLabelY = 6;
    int measureNumbers = 0;
    // Measure numbers: across 1 at the measure's left edge, 2 at its right edge, 3 centred; place 2 below
    // the block's last staff, else above its first; distance in quarter staff spaces; interval negative:
    // the first measure of each block, 0 every measure, n every n-th; flags kMeasNum*; frame 0 rectangle,
    // 1 ellipse, 2 rounded rectangle, 3 triangle. Read from the options record's measure-numbering values
    // (record offsets 1104-1118); the font and colour are the options' unsaved ones.
    int measureNumberAlign = 1;
    int measureNumberPlace = 1;
    int measureNumberDistance = 5;
    int measureNumberInterval = -1;
    std::uint32_t measureNumberFlags = 0;
    int measureNumberFrame = 0;
    LOGFONTA measureNumberFont = defaultFont("Liberation Serif", 9, 400, true);  // height in points
    COLORREF measureNumberColour = 0;
    // Ending brackets and chord names (heights in points); the options record names no slot for these either.
    LOGFONTA endingFont = defaultFont("Liberation Sans", 10, 400, false);
    COLORREF endingColour = 0;
    LOGFONTA chordFont = defaultFont("Liberation Sans", 12, 700, false);
    int measureHandleMode = 0;
    int showPictures = 1;
    int blockDistance = 10;
    int staffDistance = 8;
    // Staff names: shown, and on the first page with blocks only. The options record does not name these
    // two values; they keep these defaults until it does.
    int showStaffNames = 1;
    int staffNamesFirstPageOnly = 0;
    std::array<int, 11> brace{163, 46, 11, 17, 58, 62, 23, 19, 64, 54, 32};

    // The colour of the staff at an index of its system (the per-staff table; all 0 by default).
    COLORREF staffColor(int /*index*/) const { return 0; }
};

RenderOptions renderOptions(const CKvCtrlTool* options);
// The options' spacing base (written by UpdatePosY).
void setOptionsSpacingBase(CKvCtrlTool& options, int value);

// Model reads with the renderer's meaning.
int staffKind(const CKvStaff* staff);       // 1..6; 1 without a staff
int staffLineCount(const CKvStaff* staff);  // at least 1
int staffSize(const CKvStaff* staff);       // percent; 100 without a staff or for 0

// 1 when the staff at index of the block ends a group of that connection bit.
int isConnectStaffEnd(const CKvBlock& block, int index, std::uint8_t bit);

}  // namespace quorbel
