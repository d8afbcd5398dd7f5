#include "app/shell/sample_scores.h"

#include <vector>

#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/kv_doc_insert.h"
#include "engine/editing/pitch.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace partivona {
namespace {

// Note value indexes and a rest marker.
constexpr std::uint16_t kHalf = 2;
constexpr std::uint16_t kQuarter = 3;
constexpr std::uint16_t kEighth = 4;
constexpr std::uint8_t kRest = 0;  // as a key: a rest of the value
constexpr std::uint8_t kBraceJoin = 4 | 1;

struct Event {
    std::vector<std::uint8_t> keys;  // MIDI keys (several: a chord); {kRest}: a rest
    std::uint16_t value;
    std::uint8_t dots = 0;
};
using Measure = std::vector<Event>;

// The opening of the Minuet in G major, BWV Anh. 114: the melody, and a simple bass under it.
const std::vector<Measure> kTreble = {
    {{{74}, kQuarter}, {{67}, kEighth}, {{69}, kEighth}, {{71}, kEighth}, {{72}, kEighth}},
    {{{74}, kQuarter}, {{67}, kQuarter}, {{67}, kQuarter}},
    {{{76}, kQuarter}, {{72}, kEighth}, {{74}, kEighth}, {{76}, kEighth}, {{78}, kEighth}},
    {{{79}, kQuarter}, {{67}, kQuarter}, {{67}, kQuarter}},
    {{{72}, kQuarter}, {{74}, kEighth}, {{72}, kEighth}, {{71}, kEighth}, {{69}, kEighth}},
    {{{71}, kQuarter}, {{72}, kEighth}, {{71}, kEighth}, {{69}, kEighth}, {{67}, kEighth}},
    {{{66}, kQuarter}, {{67}, kEighth}, {{69}, kEighth}, {{71}, kEighth}, {{67}, kEighth}},
    {{{69}, kHalf}, {{kRest}, kQuarter}},
};
const std::vector<Measure> kBass = {
    {{{55, 59, 62}, kHalf}, {{57}, kQuarter}},
    {{{59}, kHalf, 1}},
    {{{60}, kHalf, 1}},
    {{{59}, kHalf, 1}},
    {{{57}, kHalf, 1}},
    {{{55}, kHalf, 1}},
    {{{62}, kQuarter}, {{59}, kQuarter}, {{55}, kQuarter}},
    {{{62}, kQuarter}, {{50}, kQuarter}, {{kRest}, kQuarter}},
};

// Chord symbols over the melody: measure, root number (C 0, D 3, G 10, A 13), suffix and its steps.
struct ChordName {
    short measure;
    short x;  // 1/256 of the measure
    short root;
    const char* suffix;
    const char* steps;
};
const ChordName kChordNames[] = {
    {0, 0, 10, "(major)", "43"}, {2, 0, 0, "(major)", "43"},  {4, 0, 13, "m", "34"},
    {5, 0, 10, "(major)", "43"}, {6, 0, 3, "(major)", "43"},  {7, 0, 3, "7", "433"},
};

// The staff position of a key in the measure's clef: the first step from the top whose natural key it is,
// else the step of the natural below (sharpened by the signature) or above (flattened); nothing found keeps
// the middle line. Places count from the bottom line, upwards negative.
short positionOf(CKvMeas& meas, std::uint8_t key, int lineSpace) {
    const int step = std::max(1, lineSpace / 2);
    for (const int natural : {int{key}, key - 1, key + 1})
        for (int y = -8 * lineSpace; y <= 12 * lineSpace; y += step)
            if (quorbel::measMidiKeyFromPosY(meas, 0, static_cast<short>(y)) == natural) return static_cast<short>(y);
    return static_cast<short>(-2 * lineSpace);
}

bool enterMeasure(CKvDoc& doc, CKvMeas& meas, const Measure& events) {
    doc.m_pCurMeas = &meas;
    doc.m_wCaretPos = 0;
    const int lineSpace = static_cast<std::int16_t>(doc.m_nLineSpace);
    for (const Event& event : events) {
        const bool rest = event.keys.size() == 1 && event.keys[0] == kRest;
        const std::uint16_t valueAndDots = static_cast<std::uint16_t>(event.value | (event.dots << 8));
        const short x = static_cast<short>(doc.m_wCaretPos);
        for (std::size_t i = 0; i < event.keys.size(); ++i) {
            const short y = rest ? static_cast<short>(-2 * lineSpace) : positionOf(meas, event.keys[i], lineSpace);
            CKvMsg prototype(&meas, POINT{x, y}, rest ? MsgKind::Rest : MsgKind::Note, 1, valueAndDots, 1, 0, 0, 0, 0, 0);
            const bool last = i + 1 == event.keys.size();
            CKvMsg* inserted =
                quorbel::docInsertNoteMsgInCurrentMeas(doc, &prototype, 3, 1, 1, 1, last ? 1 : 0, nullptr);
            if (!inserted) return false;
            if (!rest && inserted->m_nKind == MsgKind::Note) inserted->SetMidiKey(event.keys[i]);
            doc.m_pCurMeas = &meas;
        }
    }
    return true;
}

void addChordName(CKvMeas& meas, const ChordName& name, short y) {
    auto* chord = new CChordSymbol;
    chord->Initialize(meas.m_pSystem, ObjType::Symbol);
    chord->m_pParent = &meas;
    chord->m_nParentType = meas.m_nObjType;
    chord->m_nVoice = 1;
    chord->m_nX = name.x;
    chord->m_nY = y;
    chord->m_nRootNo = name.root;
    chord->m_Surfix.SetRealName(name.suffix);
    chord->m_Surfix.InfoFromString(name.steps);
    meas.AddMsg(chord, 1);
}

void braceTwoStaves(CKvSystem& system) {
    system.GetStaff(0)->m_byJoinBegin = kBraceJoin;
    system.GetStaff(1)->m_byJoinEnd = kBraceJoin;
    CKvStaff& bass = *system.GetStaff(1);
    bass.m_byClef = quorbel::Clef::Bass;
    for (short m = 0; m < static_cast<short>(bass.GetMeasNum()); ++m) bass.GetMeas(m)->m_byClef = quorbel::Clef::Bass;
}

// As for every new score, the first measure of each block is laid out wider by the room its clef, key and
// time signature take.
void giveFirstMeasuresHeaderRoom(CKvDoc& doc) {
    for (short p = 0; p < doc.GetPageNum(); ++p)
        if (CKvPage* page = doc.GetPage(p))
            for (short b = 0; b < page->GetBlockNum(); ++b)
                if (CKvBlock* block = page->GetBlock(b)) block->AdjustMeasWidth();
}

}  // namespace

bool MakeSampleScore(CKvDoc& doc, ScoreFileBlocks& blocks) {
    doc.m_pFileInfo->measPerBlock_ = 4;
    doc.m_pFileInfo->blocksPerPage_ = 6;
    if (!doc.CreateDocument(2, static_cast<LONG>(kTreble.size()), quorbel::Clef::Treble, 3, 4)) return false;
    giveFirstMeasuresHeaderRoom(doc);
    CKvSystem& system = *doc.mainSystem();
    braceTwoStaves(system);
    system.GetStaff(0)->SetStaffNameToMsg("Piano", "Pno.", "", "", 0, 0);
    for (short staff = 0; staff < 2; ++staff)
        for (short m = 0; m < static_cast<short>(kTreble.size()); ++m) {
            CKvMeas& meas = *system.GetMeas(staff, m);
            meas.m_byKeyType = 1;  // G major: one sharp
            meas.m_byKeyCount = 1;
        }
    for (short m = 0; m < static_cast<short>(kTreble.size()); ++m) {
        if (!enterMeasure(doc, *system.GetMeas(0, m), kTreble[static_cast<std::size_t>(m)])) return false;
        if (!enterMeasure(doc, *system.GetMeas(1, m), kBass[static_cast<std::size_t>(m)])) return false;
    }
    // Two spaces above the top line (vertical places count from the bottom line, upwards negative).
    const short chordY = static_cast<short>(-6 * static_cast<std::int16_t>(doc.m_nLineSpace));
    for (const ChordName& name : kChordNames) addChordName(*system.GetMeas(0, name.measure), name, chordY);
    system.GetMeas(0, static_cast<short>(kTreble.size() - 1))->m_byRightBar = 3;  // final bar
    system.GetMeas(1, static_cast<short>(kTreble.size() - 1))->m_byRightBar = 3;
    blocks = ScoreFileBlocks();
    blocks.setText(HeaderText::Title, "Minuet in G major");
    blocks.setText(HeaderText::Composer, "Christian Petzold");
    doc.ResetBackup();
    doc.m_bChanged = 0;
    return true;
}

bool MakePianoTemplate(CKvDoc& doc, ScoreFileBlocks& blocks) {
    doc.m_pFileInfo->measPerBlock_ = 4;
    doc.m_pFileInfo->blocksPerPage_ = 5;
    if (!doc.CreateDocument(2, 32, quorbel::Clef::Treble, 4, 4)) return false;
    giveFirstMeasuresHeaderRoom(doc);
    braceTwoStaves(*doc.mainSystem());
    blocks = ScoreFileBlocks();
    doc.m_bChanged = 0;
    return true;
}

}  // namespace partivona
