// A melody harmonised by the automatic chord naming, for a look at where the chords land and which are
// shown as uncertain.
#include <memory>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_system.h"
#include "tools/rendersheet/chord_symbol_sheet.h"

namespace rendersheet {
namespace {

// Ticks per quarter; a 4/4 measure therefore has 960.
constexpr int kQuarter = 240;
constexpr int kMeasureTicks = 4 * kQuarter;

struct MelodyNote {
    int key;       // MIDI key
    int step;      // half spaces above the bottom line
    int quarters;  // 1, 2 or 4
};

// Lays the notes end to end from the start of the measure; the running tick count gives both the
// position and the start time. Nothing checks the sum, so a list has to add up to four quarters to
// fill its measure.
void addMelody(CKvDoc& doc, CKvMeas& meas, std::initializer_list<MelodyNote> notes) {
    const int h = doc.m_nLineSpace / 2;
    int start = 0;
    for (const MelodyNote& n : notes) {
        // Note value code: 4 quarters give 1 (whole), 2 give 2 (half), 1 gives 3 (quarter).
        const int value = n.quarters >= 4 ? 1 : n.quarters >= 2 ? 2 : 3;
        // The stem offset changes sign at step 4, the middle line: positive from there up,
        // negative below.
        const long stem = n.step >= 4 ? static_cast<long>(doc.m_nStaffHeight78) : -static_cast<long>(doc.m_nStaffHeight78);
        // Scales the measure to 256 units, so the four quarters start at 0, 64, 128 and 192.
        const auto x = static_cast<short>(start * 256 / kMeasureTicks);
        auto* msg = new CKvMsg(&meas, POINT{x, -n.step * h}, MsgKind::Note, 1, static_cast<unsigned short>(value), 1,
                               0, stem, 0, 0, 0);
        const std::uint32_t length = static_cast<std::uint32_t>(n.quarters * kQuarter);
        // The key is in byte 0 and the length in bytes 4 and 5, low byte first: a half note's 480
        // ticks (0x1E0) become 0xE0, 0x01.
        const std::uint8_t head[12] = {static_cast<std::uint8_t>(n.key), 100, 0, 1,
                                       static_cast<std::uint8_t>(length & 0xFF),
                                       static_cast<std::uint8_t>(length >> 8), 0, 0, 0, 0, 0, 0};
        msg->SetHead(12, head);
        msg->m_wLayoutD = static_cast<std::uint16_t>(doc.m_nLineSpace / 4);
        meas.AddMsg(msg, 1);
        msg->m_wStartTime = static_cast<std::int16_t>(start);
        start += n.quarters * kQuarter;
    }
}

}  // namespace

// Returns null if the document cannot be created. Twelve measures at four to a block fill exactly
// the three blocks of one page.
std::unique_ptr<CKvDoc> makeAutoChordPage() {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_pFileInfo->usableWidth_ = 628;
    doc->m_pFileInfo->usableHeight_ = 953;
    doc->m_pFileInfo->blocksPerPage_ = 3;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->blockDistance_ = 60;
    constexpr short kMeasures = 12;
    if (!doc->CreateDocument(1, kMeasures, 1, 4, 4)) return nullptr;
    CKvSystem& s = *doc->mainSystem();
    // Steps: E4 = 0 (bottom line), F 1, G 2, A 3, B 4, C5 5, D5 6, E5 7, F5 8, G5 9, A5 10, C4 -2, D4 -1.
    addMelody(*doc, *s.GetMeas(0, 0), {{60, -2, 1}, {64, 0, 1}, {67, 2, 1}, {72, 5, 1}});
    addMelody(*doc, *s.GetMeas(0, 1), {{72, 5, 2}, {69, 3, 2}});
    addMelody(*doc, *s.GetMeas(0, 2), {{69, 3, 2}, {65, 1, 2}});
    addMelody(*doc, *s.GetMeas(0, 3), {{71, 4, 2}, {67, 2, 2}});
    addMelody(*doc, *s.GetMeas(0, 4), {{64, 0, 1}, {62, -1, 1}, {60, -2, 2}});
    // Key 66 is F sharp and shares step 1 with F (65), which is why key and step are given
    // separately.
    addMelody(*doc, *s.GetMeas(0, 5), {{62, -1, 1}, {66, 1, 1}, {69, 3, 1}, {66, 1, 1}});
    addMelody(*doc, *s.GetMeas(0, 6), {{67, 2, 2}, {71, 4, 1}, {74, 6, 1}});
    // An octave is seven steps: C5 is at 5, so C6 (84) is at 12.
    addMelody(*doc, *s.GetMeas(0, 7), {{79, 9, 1}, {81, 10, 1}, {84, 12, 2}});
    addMelody(*doc, *s.GetMeas(0, 8), {{65, 1, 2}, {69, 3, 1}, {72, 5, 1}});
    addMelody(*doc, *s.GetMeas(0, 9), {{64, 0, 2}, {67, 2, 2}});
    addMelody(*doc, *s.GetMeas(0, 10), {{65, 1, 1}, {62, -1, 1}, {71, 4, 1}, {67, 2, 1}});
    addMelody(*doc, *s.GetMeas(0, 11), {{60, -2, 4}});
    doc->m_CtrlTool.setUncertainChordColor(RGB(220, 0, 0));
    // Runs after all the measures have their notes, since the chords are named from the melody,
    // and is closed before the document is handed out.
    doc->m_AutoCodeName.Open(doc.get());
    doc->m_AutoCodeName.Process(0);
    doc->m_AutoCodeName.Close();
    return doc;
}

}  // namespace rendersheet
