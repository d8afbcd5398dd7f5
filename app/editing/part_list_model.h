// The items of the part list: one staff line and eight voice lines per staff of the score, and the edits
// that write them straight into the engine's staves (name, channel, instrument, volume, order). The
// widget (part_list.h) draws and drives them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CKvDoc;
class CKvMeas;
class CKvStaff;

namespace platform {
class IniProfile;
}

namespace partivona {

class ScoreSequencer;

inline constexpr int kPartLines = 9;  // the staff line and eight voice lines
inline constexpr int kPartVoices = 8;
inline constexpr std::uint32_t IDS_UNNAMED_STAFF = 62106;  // "%s%d": this text and the staff number
inline constexpr std::uint32_t IDS_VOICE_LINE = 62105;     // a voice line's name, with the voice number
inline constexpr const char* kMixedPrograms = "(mix)";
inline constexpr int kMaxVolume = 128;

// Bits of a line's channel value.
inline constexpr std::uint32_t kLineChannelMask = 0x001F;
inline constexpr int kLinePortShift = 8;
inline constexpr std::uint32_t kLineFlag = 0x8000;  // the voice carries the program-agreement flag

// One line's values.
struct PartRow {
    std::string name;              // UTF-8; staff line only
    std::uint32_t playState = 0;
    std::uint32_t playStateHigh = 0;
    std::uint32_t channel = 0;     // see kLine*
    std::int16_t transposition = 0;  // semitones; staff line only
    std::string instrument;        // UTF-8
    std::uint32_t program = 0;     // 1..128 as the staff keeps it; on a drum staff the drum-table index
    std::uint32_t volume = 0;      // 0..kMaxVolume
    std::uint8_t melodic = 1;      // 0 on a drum staff
};

struct tagTREELISTITEMLITE {
    std::array<PartRow, kPartLines> lines;
    std::uint32_t expanded = 0;
};

// The instrument groups of the instrument menu.
struct InstrumentGroup {
    const char* name;
    std::uint8_t program;
    std::uint32_t bitmap;
};
inline constexpr std::array<InstrumentGroup, 16> kInstrumentGroups = {{
    {"Grand Piano", 1, 346},   {"Harpsichord", 7, 20374},  {"Vibraphone", 12, 20381}, {"Rock Organ", 19, 20382},
    {"Accordion", 22, 20383},  {"Harmonica", 23, 20384},   {"AcSteelGuit", 26, 20385}, {"Acou Bass", 33, 20386},
    {"Violin", 41, 20387},     {"StrEnsmbl", 49, 20388},   {"SynthStr", 51, 20375},   {"Trumpet", 57, 20376},
    {"SnthBrass", 63, 20377},  {"Alto Sax", 66, 20378},    {"Piccolo flute", 73, 20379}, {"Synth Drum", 119, 20380},
}};

// The engine operations of the part list, through PartListOps so that tests can record them; the default
// calls the engine.
class PartListOps {
public:
    virtual ~PartListOps() = default;
    // Exchanges staves a and b of the score (inside an undo step the caller opened); the engine exchanges
    // whatever the mode.
    virtual void MoveStaff(CKvDoc& doc, int a, int b, int mode);
    // Refreshes a measure of a drum staff from the staff's drum table.
    virtual void SetParamFromDrumTable(CKvMeas& meas, int flag);
    // A staff's transposition in semitones (CKvStaff::transposition_); 0 for a staff that is not there.
    virtual std::int16_t GetTransposition(CKvDoc& doc, int staff);
    virtual void SetTransposition(CKvDoc& doc, int staff, std::int16_t semitones);
};

// The widest part transposition in semitones, up or down: the dialog's 24 semitones and 3 octaves.
inline constexpr int kMaxPartTransposition = 24 + 3 * 12;

inline constexpr int kMoveStaffInsert = 10;  // the pressed staff is taken out and put in at the target
inline constexpr int kMoveStaffSwap = 20;    // the two staves change places

// The width of a volume slider that leaves no track (5 pixels of margin on each side).
inline constexpr int kVolumeMargin = 5;
// The volume at x of a slider from left to right: 0 within the left margin, 127 from the right margin
// on. A slider too narrow for a track answers only those two.
int VolumeFromX(int x, int left, int right);

class PartListModel {
public:
    // devices: the MIDI device definition profile (DEV1.INI) with the instrument names; may be null.
    PartListModel(PartListOps& ops, const platform::IniProfile* devices);

    // Fills the items from the document; the number of lines the list shows.
    int Load(CKvDoc& doc);
    int LineCount() const;
    const std::vector<tagTREELISTITEMLITE>& items() const { return items_; }
    CKvDoc* document() const { return doc_; }
    // The instrument text of a line ("(mix)" on a staff line whose voices differ).
    std::string InstrumentText(int staff, int line) const;

    // Gives the staff a name (at most 31 code-page bytes, whole characters). continuing: the step opened
    // by the first change of this edit takes it.
    void Rename(int staff, const std::string& utf8, bool continuing);
    // The channel menu: channel 0..15 chosen on a line. A drum staff keeps its channel.
    void ChooseChannel(int staff, int line, int channel);
    // The instrument menu: group 0..15 chosen on a line. sequencer: the one to send the program changes
    // to (null: none sent).
    void ChooseInstrument(int staff, int line, int group, ScoreSequencer* sequencer);
    // Sets a line's volume and applies it (every voice of the staff); allLines: all nine lines take it.
    void SetVolume(int staff, int line, int volume, bool allLines, ScoreSequencer* sequencer);
    // Stores a staff's transposition in the list and the staff.
    void SetTransposition(int staff, int semitones);
    // The expanded flag (bit 7 of voice 1's play-state byte).
    void ToggleExpanded(int staff);
    // Moves staff a to b (insert, or swap when swap is set), list and score alike, as one undo step.
    void MoveStaff(int a, int b, bool swap);

private:
    CKvStaff* staff(int index) const;
    void ApplyChannel(int staff, int line);
    void refreshChannels();
    PartRow& row(int staff, int line);

    PartListOps& ops_;
    const platform::IniProfile* devices_;
    CKvDoc* doc_ = nullptr;
    std::vector<tagTREELISTITEMLITE> items_;
};

}  // namespace partivona
