// The document options and model fields the renderer reads, in one place. Values that the options
// record does not carry as named fields yet take their documented defaults here.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/colorref.h"

class CKvBlock;
class CKvCtrlTool;
class CKvDoc;
class CKvStaff;

namespace quorbel {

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
