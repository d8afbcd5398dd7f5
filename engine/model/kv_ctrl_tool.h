// Options: the application's options (static members the program fills from its profile) and a
// document's own layout settings (instance members, saved with every score as the options record).
#pragma once

#include <array>
#include <cstdint>

#include "engine/model/kv_multi_backup.h"
#include "platform/core/byte_stream.h"
#include "platform/core/colorref.h"
#include "platform/core/logfont.h"

// One entry of the default text-font table: string id of the face name, height, style flags.
struct DEFAULT_FONT {
    std::uint32_t nStringID = 0;
    std::int32_t nHeight = 0;
    std::int32_t bBold = 0;
    std::int32_t bItalic = 0;
    std::int32_t bUnderline = 0;
};

inline constexpr DEFAULT_FONT pDefaultFonts[9] = {
    {62132, 10, 0, 0, 0}, {62133, 10, 0, 0, 0}, {62135, 11, 0, 0, 0},
    {62135, 10, 0, 0, 0}, {62134, 12, 0, 0, 0}, {62135, 12, 0, 0, 0},
    {62134, 12, 0, 0, 0}, {62132, 12, 0, 0, 0}, {62133, 12, 0, 0, 0},
};

// The LOGFONT of a default-font entry (height as given, in points).
void GetDefaultFont(LOGFONTA* lf, const DEFAULT_FONT* font);

// Document versions that add the extra blocks of the options record.
inline constexpr short kOptionsVersionBlockA = 8224;
inline constexpr short kOptionsVersionBlockB = 8240;
inline constexpr short kOptionsVersionBlockC = 8246;

// Sizes of the options record and its extra blocks.
inline constexpr std::size_t kOptionsRecordBytes = 1144;
inline constexpr std::size_t kOptionsBlockABytes = 164;
inline constexpr std::size_t kOptionsBlockBBytes = 77;
inline constexpr std::size_t kOptionsBlockCBytes = 4;

class CKvCtrlTool : public CKvMultiBackup {
public:
    CKvCtrlTool();
    CKvCtrlTool(const CKvCtrlTool& other);
    CKvCtrlTool& operator=(const CKvCtrlTool& other) = default;
    ~CKvCtrlTool() override = default;

    // Writes the length, the record and the three extra blocks (1391 bytes); returns 1146.
    short Write(platform::ByteWriter& out);
    // Reads a record written by a document of that version: 1144, or 0 (nothing changed) when the
    // length or the record is missing.
    short Read(platform::ByteReader& in, short version);

    // The defaults a read puts in place of stored zeros: the dynamic velocities and the option bytes after
    // them.
    void ApplyReadDefaults();

    // Each margin becomes the larger of the value and its limit.
    void SetMargin(short left, short top, short right, short bottom);
    void SetMarginLimit(short left, short top, short right, short bottom);
    // Stem-direction preference of voice 1..8 (other voices: voice 1's).
    short GetNoteDirection(short voice) const;
    void SetHalvexMusicVersion(unsigned long version) { productVersion_ = static_cast<std::uint32_t>(version); }
    unsigned long GetHalvexMusicVersion() const { return productVersion_; }

    // The colour the chord naming gives to chords it is unsure of: the 32-bit value after the background
    // colour (record offset 776), 0 (black) after construction.
    COLORREF uncertainChordColor() const { return static_cast<COLORREF>(valueAfterBackground_); }
    void setUncertainChordColor(COLORREF color) { valueAfterBackground_ = static_cast<std::uint32_t>(color); }

    // The one-byte score option the program's command toggles: the first of the four byte values (record
    // offset 1096), saved with the score; 0 after construction.
    std::uint8_t scoreOption() const { return fourBytes_[0]; }
    void setScoreOption(std::uint8_t value) { fourBytes_[0] = value; }

    // Application options back to their start values (tests, and a restart of the library).
    static void ResetApplicationOptions();

    // Text fonts F0..F11 by index.
    enum Font : int { F0, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, kFontCount };
    // Indices of named drawing proportions (proportion k of the record is proportions_[k - 1]).
    static constexpr int kTieShapeFirst = 11;     // proportions 12..15: gap, inset, curve height, fourth
    static constexpr int kBlockDistance = 25;     // proportion 26
    static constexpr int kStaffDistance = 27;     // proportion 28
    static constexpr int kUnsetProportion = 23;   // proportion 24, which no constructor value sets

    // Instance settings, in the order of the stored record. Values without a known role keep
    // their place and defaults so that they round-trip.
    std::uint16_t words_[2] = {1, 1};
    std::uint32_t displayValues_[2] = {1, 1};  // the second is saved (read as 1 when 0)
    std::uint16_t currentVoice_ = 0;           // 0 = all voices; 1..8 = only that voice (not saved)
    std::uint32_t value32_ = 1;
    std::uint16_t editMode_ = 0;               // written by CKvDoc::SetEditMode
    std::uint8_t slotByte_ = 0;                // kept in a 32-bit slot
    std::uint32_t fourValues_[4] = {0x00010001, 5, 0xFFFFFFFFu, 0};  // 2nd and 3rd are i16
    std::uint32_t valueBeforePalette_ = 0;
    COLORREF palette_[16];
    std::uint16_t unsavedWords_[3] = {1, 100, 0};
    COLORREF voiceColors_[9];  // [0] other voices while a current voice is set; [1..8] per voice
    COLORREF backgroundColor_ = 0xFFFFFF;
    std::uint32_t valueAfterBackground_ = 0;
    char text_[256] = {};
    std::uint32_t values14_[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // [4] staff-name colour
    LOGFONTA fonts_[kFontCount];               // heights in points
    std::int16_t proportions_[28];
    std::uint16_t slotProportions_[10] = {12, 0, 12, 16, 3, 2, 3, 2, 1, 1};
    std::uint8_t measureWordOption_ = 0;       // non-zero: reading keeps a measure's reserved word 3
    std::uint32_t fourValues2_[4] = {0, 1, 1, 1};
    std::uint16_t word4_ = 4;
    std::uint16_t word255_ = 255;
    std::uint8_t stemDirections_[8] = {0, 1, 2, 0, 1, 2, 0, 1};  // voices 1..8
    std::uint32_t unsavedValue1_ = 1;
    std::uint16_t word1002_ = 0;
    std::uint32_t threeValues_[3] = {1, 0, 0};
    std::uint16_t word1016_ = 0;
    std::uint32_t unsavedValue2_ = 1;
    std::uint16_t unsavedWords2_[3] = {0, 1, 1};
    std::int32_t paperWidth_ = 1820;           // tenths of a millimetre
    std::int32_t paperHeight_ = 2570;
    std::int32_t margins_[4] = {220, 200, 220, 250};  // left, top, right, bottom
    std::uint16_t pageValues_[3] = {100, 200, 6};
    std::uint32_t resolutionX_ = 96;
    std::uint32_t resolutionY_ = 96;
    std::uint32_t slashedGrace_ = 0;           // 1: grace notes get the slash mark (not saved)
    std::uint32_t productVersion_ = 0;         // not saved
    std::uint32_t unsavedValues3_[3] = {1, 0, 0};
    std::uint8_t fourBytes_[4] = {0, 1, 0, 1};
    std::uint16_t word7_ = 7;
    std::uint16_t slotWord_ = 4;               // saved in a 4-byte slot of block B
    std::uint32_t unsavedValue4_ = 0;
    std::uint8_t byteBeforeVelocity_ = 0;
    std::uint8_t defaultVelocity_ = 100;
    std::array<std::uint8_t, kOptionsRecordBytes> recordImage_{};  // the record last read
    std::uint32_t faceNamesChanged_ = 0;       // not saved
    std::uint32_t readFromFile_ = 0;           // not saved
    std::uint8_t byteBeforeDynamics_ = 1;
    std::uint8_t dynamicVelocities_[8] = {48, 64, 76, 84, 96, 110, 120, 127};
    std::uint8_t sevenBytes_[7] = {40, 15, 40, 20, 95, 75, 50};
    std::int32_t marginLimits_[4] = {};        // not saved
    std::uint8_t twoBytes_[2] = {0, 1};
    std::uint32_t unsavedValue5_ = 0;

    // Options of the text and lyric editors that the stored record does not place (not saved).
    LOGFONTA lyricFont_{};                 // heights in points; starts as font F0
    LOGFONTA measureNumberFont_{};         // printed measure numbers; height in points
    std::uint16_t lyricOptions_ = 0;       // bits 0-7: notes of voices 1-8 take no lyric; 8-15: their rests take one
    COLORREF currentColor_ = 0;            // the colour new symbols take
    std::uint16_t currentLineWidth_ = 1;   // points; the width new lines and shapes take, 0 a hairline
    COLORREF textToolColor_ = 0;
    COLORREF lyricToolColor_ = 0;
    COLORREF chordToolColor_ = 0;
    COLORREF button12Color_ = 0;
    std::uint32_t noEditor_ = 1;           // 0 while an in-place editor is open

    // Application options.
    static inline std::uint16_t m_wEditCtrlGroupID = 2;
    static inline std::uint16_t m_wEditPushButtonID = 4;
    static inline std::uint8_t m_bSplitKey = 60;
    static inline std::uint8_t m_bMidiRecordFlag = 127;
    static inline std::uint16_t m_wTuplet = 0x0203;
    static inline int m_nNumberNumber = -1;
    static inline int m_nNumberDuration = -1;
    static inline int m_nNumberPoints = -1;
    static inline int m_nNumber8VAB = -1;
    static inline short m_nAutoSaveTime = 15;
    static inline short m_nWorkFileList = 4;
    static inline int m_fIsSplit = 1;
    static inline int m_fIsRecordNote = 1;
    static inline int m_fIsRecodePichBand = 1;
    static inline int m_fIsRecordProgram = 1;
    static inline int m_fIsRecordChannelPress = 1;
    static inline int m_fIsRecordControl = 1;
    static inline int m_fIsRecordModulation = 1;
    static inline int m_fIsRecordThirdIgnore = 1;
    static inline short m_nChannelToStaff = 1;
    static inline int m_fIsAutoBlockCount = 1;
    static inline short m_nRecordNoteKind = 5;
    static inline int m_fIsAutoBeam = 1;
    static inline int m_fIsAutoPos = 1;
    static inline int m_fIsAutoLenCheck = 1;
    static inline int m_fRulerVisible = 1;
    static inline int m_fIsPlayFollowing = 1;
    static inline int m_fIsThru = 1;
    static inline int m_fIsEditSound = 1;
    static inline int m_fIsMidiPlayPak = 1;
    static inline int m_fGuitarVisible = 1;
    static inline int m_fPageLineVisible = 1;
    static inline int m_bShowChordSymbol = 1;
    static inline int m_bShowMidiEvent = 1;
    static inline int m_bShowRhythm = 1;
    static inline COLORREF m_clrSelected = 0xFF0000;
    static inline int m_fAutoPageJump = 1;
    static inline std::uint16_t m_wMidiPlayPakDuration[2] = {};
    static inline std::uint8_t m_bMidiPlayPakVelocity[4] = {};
    static inline std::uint8_t m_bMidiPlayPakKey[4] = {};
    static inline short m_nMidiPlayPakChannel[2] = {};
    static inline char m_szModelDir[256] = {};
    static inline char m_szInstrIniDir[256] = {};
    static inline char m_szTempDir[256] = {};
    static inline char m_szWorkDir[256] = {};
    static inline char m_szBackExt[8] = {};
    static inline std::uint8_t m_KeyInfos[88][20] = {};
    static inline int m_fPlaying = 0;
    static inline int m_fRecording = 0;
    static inline int m_fAutoSave = 0;
    static inline int m_fIsMakeBackFile = 0;
    static inline int m_fAutoLoad = 0;
    static inline int m_fIsMultiPage = 0;
    static inline int m_fIsPlayPrep = 0;
    static inline int m_fControlVisible = 0;
    static inline int m_fOneSystemVisible = 0;
    static inline int m_fRemainNoteVisible = 0;
    static inline int m_fIsMidiPlayBack = 0;
    static inline int m_bIsMeasErrorCheck = 0;
    static inline std::uint32_t m_dwEditStatus = 0;
    static inline std::uint16_t m_wEditButtonStatus = 0;

private:
    void setFolders();
    void writeRecord(platform::ByteWriter& out) const;
    void applyRecord(platform::ByteReader& record);
};
