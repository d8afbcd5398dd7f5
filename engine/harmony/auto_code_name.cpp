// The chord-naming driver: reading the melody, removing the old chord symbols and writing the new ones.
#include "engine/harmony/auto_code_name.h"

#include <new>
#include <stdexcept>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/auto_code_staff.h"
#include "engine/harmony/auto_code_tables.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"

using namespace quorbel::autocode;

namespace {

// The iterator walk of every stage: notes inside chords and beams one by one, sorted.
constexpr int kWalkChordsWhole = 0;
// InsertChordCode relies on this order when it takes the first suitable note of a measure.
constexpr int kWalkSort = 1;
constexpr int kWalkCrossStaff = 0;
constexpr int kWalkContainers = 0;

// Chord symbol placement relative to its note (logical units, y grows downwards).
constexpr int kHighNoteY = -30;     // notes at or below this height share one line of symbols
constexpr int kSymbolLift = 33;     // that line stands this far above y = 0
constexpr int kHighSymbolY = -6;    // a higher note's symbol stands this far above the note

// Calls fn(msg) for each symbol the measure's walk lists (stale entries skipped), then empties the list.
template <typename Fn>
void walkMeasure(CKvMeas& meas, Fn fn) {
    // The callback returns false to stop early. The callbacks must not add or delete symbols,
    // since the list still points at them; callers collect the pointers and change the score after
    // the walk.
    meas.ResetGetNextMsg(kWalkChordsWhole, kWalkSort, kWalkCrossStaff, kWalkContainers);
    short index = 0;
    // GetNextMsg moves the index forward itself, so the loop has no step of its own.
    while (static_cast<std::size_t>(index) < meas.m_arrIter.size()) {
        CKvMsg* msg = meas.GetNextMsg(index);
        if (msg && !fn(*msg)) break;
    }
    meas.m_arrIter.clear();
}

// The melody is read from this staff, and the symbols are removed from and written to the same
// one.
CKvStaff* firstStaff(CKvDoc& doc) { return doc.GetStaff(0, 0); }

}  // namespace

// ---- CKvAutoCodeName ---------------------------------------------------------------------------------------

CKvAutoCodeName::~CKvAutoCodeName() { DeleteContents(); }

// Keeps the pointer without owning it, so the document must outlive the run. Returns 0 for a null
// document, and Process then does nothing.
int CKvAutoCodeName::Open(CKvDoc* pDoc) {
    m_pDoc = pDoc;
    return pDoc != nullptr;
}

// Returns 1 in every case, also without a document or after an exception, so the result says
// nothing about success. Each stage works on what the one before left in m_pStaff.
int CKvAutoCodeName::Process(int nVariant) {
    if (!m_pDoc) return 1;
    try {
        Preprocess1();
        Preprocess2();
        DecideCenterLevel();
        ThinkHarmonyAB();
        DecideNonChordNode();
        RegisterPresentNode();
        ProduceCandNote();
        ProduceCode(nVariant);
        // Old symbols go only after all codes are decided, so an exception during the naming
        // leaves them in the score. They must also go before the insertion, because
        // DeleteChordCode saves their rhythm for the new symbols.
        DeleteChordCode();
        InsertChordCode();
    } catch (const std::bad_alloc&) {
        // The score keeps what was written so far; the run simply ends.
    } catch (const std::exception&) {
    }
    // Reached after a caught exception as well, so the analysis data does not outlive the run.
    DeleteContents();
    return 1;
}

void CKvAutoCodeName::Preprocess1() {
    // Drops the data of an earlier run, so that calling this stage twice does not leak the first
    // staff.
    DeleteContents();
    m_pStaff = new CAutoStaff(this);
    m_pStaff->uncertainColor_ = m_pDoc->m_CtrlTool.uncertainChordColor();
    m_pStaff->Preprocess1(*m_pDoc);
}
// Like the stages below, does nothing until Preprocess1 has created the staff.
void CKvAutoCodeName::Preprocess2() {
    if (m_pStaff) m_pStaff->Preprocess(*m_pDoc);
}
void CKvAutoCodeName::DecideCenterLevel() {
    if (m_pStaff) m_pStaff->DecideCenterLevel();
}
void CKvAutoCodeName::ThinkHarmonyAB() {
    if (m_pStaff) m_pStaff->ThinkHarmonyAB();
}
void CKvAutoCodeName::DecideNonChordNode() {
    if (m_pStaff) m_pStaff->DecideNonChordNode();
}
void CKvAutoCodeName::RegisterPresentNode() {
    if (m_pStaff) m_pStaff->RegisterPresentNode();
}
void CKvAutoCodeName::ProduceCandNote() {
    if (m_pStaff) m_pStaff->ProduceCandNote();
}
void CKvAutoCodeName::ProduceCode(int nVariant) {
    if (!m_pStaff) return;
    // Linking chooses among the candidates produced here, so the two calls cannot change places.
    m_pStaff->ProduceCandCode();
    m_pStaff->LinkCandCode(nVariant);
}
void CKvAutoCodeName::DeleteChordCode() {
    if (m_pStaff) m_pStaff->DeleteChordCode(*m_pDoc);
}
void CKvAutoCodeName::InsertChordCode() {
    if (m_pStaff) m_pStaff->InsertChordCode(*m_pDoc);
}
void CKvAutoCodeName::DeleteContents() {
    delete m_pStaff;
    // The null pointer makes a second call harmless; both Process and the destructor end up here.
    m_pStaff = nullptr;
}

// ---- reading ----------------------------------------------------------------------------------------------

CAutoStaff::CAutoStaff(CKvAutoCodeName* pOwner) : m_pOwner(pOwner) {}
CAutoStaff::~CAutoStaff() = default;

CAutoMeas::CAutoMeas(CAutoStaff* pStaff) : m_pStaff(pStaff) {}
CAutoMeas::~CAutoMeas() = default;

// Must run before the measure's notes are read, because CAutoNode::UpdateParm uses the length, the
// beat length and the weights set here.
void CAutoMeas::UpdateParm(const CKvMeas& meas) {
    m_nBeats = static_cast<std::uint8_t>(meas.m_nBeats);
    m_nBeatUnit = static_cast<std::uint8_t>(meas.m_nBeatUnit);
    m_nLength = meas.m_nWholeCount;
    // Guards the division; a measure with 0 beats gets a beat length of 0.
    m_nBeatLen = m_nBeats > 0 ? m_nLength / m_nBeats : 0;
    m_nKeyType = meas.m_byKeyType;
    m_nKeyCount = meas.m_byKeyCount;
    m_aBeatWeight = {};
    // Other time signatures: all weights 0 (they only break ties and order the present lists).
    if (m_nBeats == 4 && m_nBeatUnit == 4) {
        m_aBeatWeight = {3, 1, 2, 1, 0, 0};
    } else if (m_nBeats == 2 && m_nBeatUnit == 4) {
        m_aBeatWeight = {2, 1, 0, 0, 0, 0};
    } else if (m_nBeats == 6 && m_nBeatUnit == 8) {
        m_aBeatWeight = {3, 1, 1, 2, 1, 1};
    } else if (m_nBeats == 3 && m_nBeatUnit == 4) {
        m_aBeatWeight = {3, 1, 1, 0, 0, 0};
        // Three beats have no middle beat to split at, so the measure stays whole and m_bTriple
        // keeps the cadence steps from dividing it.
        m_bDivide = 0;
        m_bTriple = 1;
    }
}

// Places a note within its measure: its half, and the weight of the beat it starts on.
void CAutoNode::UpdateParm(const CKvMsg& note, int nStart) {
    NoteHead head;
    if (note.GetNoteHead(head)) {
        m_nKey = head.key;
        m_nDuration = head.length;
    }
    const CAutoMeas& meas = *m_pMeas;
    m_bFirstHalf = 1;
    // In a divided measure of length 960 a note at 480 already belongs to the second half. In an
    // undivided one all notes count as first half.
    if (meas.m_bDivide && nStart >= meas.m_nLength / 2) m_bFirstHalf = 0;
    m_nAccent = 0;
    // Only a note starting exactly on a beat gets a weight. In 4/4 with a beat length of 240, a
    // start at 480 is the third beat and gets 2, while 300 gets 0. Beats beyond the weight table
    // get 0 too.
    for (int i = 0; i < meas.m_nBeats && i < kBeatWeightCount; ++i)
        if (static_cast<std::int64_t>(nStart) == static_cast<std::int64_t>(meas.m_nBeatLen) * i) {
            m_nAccent = meas.m_aBeatWeight[static_cast<std::size_t>(i)];
            break;
        }
}

void CAutoStaff::Preprocess1(CKvDoc& doc) {
    CKvStaff* staff = firstStaff(doc);
    // Each measure gets an entry, even if it is absent from the staff or unusable. The index in
    // m_aMeas thus equals the index in the staff, on which deletion and insertion depend.
    const int count = doc.GetMeasCount(-1, 0);
    for (int i = 0; i < count; ++i) {
        auto meas = std::make_unique<CAutoMeas>(this);
        CKvMeas* source = staff ? staff->GetMeas(i) : nullptr;
        if (source) {
            meas->UpdateParm(*source);
            if (meas->IsUsable()) {
                walkMeasure(*source, [&](CKvMsg& msg) {
                    NoteHead head;
                    // A note without its MIDI head has no key to name a chord by.
                    if (msg.m_nKind != MsgKind::Note || !msg.GetNoteHead(head)) return true;
                    // The node keeps a plain pointer to its measure. It stays valid when the
                    // unique_ptr is moved into m_aMeas, since the object itself does not move.
                    auto node = std::make_unique<CAutoNode>(meas.get());
                    node->UpdateParm(msg, msg.m_wStartTime);
                    meas->m_aNode.push_back(std::move(node));
                    return true;
                });
            }
        }
        m_aMeas.push_back(std::move(meas));
    }
}

// ---- output -----------------------------------------------------------------------------------------------

void CAutoStaff::DeleteChordCode(CKvDoc& doc) {
    CKvStaff* staff = firstStaff(doc);
    if (!staff) return;
    for (std::size_t i = 0; i < m_aMeas.size(); ++i) {
        CKvMeas* meas = staff->GetMeas(static_cast<long>(i));
        if (!meas) continue;
        CAutoMeas& mine = *m_aMeas[i];
        // Collected first and deleted after the walk, because deleting during it would leave dead
        // pointers in the list.
        std::vector<CKvMsg*> symbols;
        walkMeasure(*meas, [&](CKvMsg& msg) {
            if (msg.m_nKind == MsgKind::ChordSymbol) symbols.push_back(&msg);
            return true;
        });
        for (CKvMsg* msg : symbols) {
            auto* chord = dynamic_cast<CChordSymbol*>(msg);
            // The first rhythm found in the measure is taken out of its symbol before that symbol
            // is deleted; SetRhythm passes it on to a new symbol.
            if (chord && chord->m_pRhythm && !mine.m_pRhythm) mine.m_pRhythm = std::move(chord->m_pRhythm);
            doc.DeleteMsg(msg, 0);
        }
    }
}

void CAutoStaff::InsertChordCode(CKvDoc& doc) {
    CKvStaff* staff = firstStaff(doc);
    if (!staff) return;
    // The code last written, carried across measures so that a symbol appears only where the chord
    // changes. 0 means none, which forces the next chord to be written.
    int lastCode = 0;
    auto write = [&](CAutoMeas& meas, CKvMsg& note, int area) {
        CChordSymbol prototype;
        prototype.m_nBassNo = 0;
        const int code = meas.GetCode(area);
        // Set before the addition, so if that fails, following areas with the same code are still
        // treated as repeats.
        lastCode = code;
        prototype.m_nRootNo = CalcuRoot(code);
        const CodeName& name = (IsMinor() ? kMinorCodes : kMajorCodes)[static_cast<std::size_t>(code)];
        if (name.suffix) SetCodeName(prototype, name.suffix);
        meas.SetCodeCordinate(prototype, note);
        meas.SetCodeColor(prototype, area);
        meas.SetRhythm(prototype);
        prototype.m_nVoice = note.m_nVoice;
        // A failed addition only leaves this symbol out.
        doc.AddMsg(&note, &prototype, 1, 0);
    };
    for (std::size_t i = 0; i < m_aMeas.size(); ++i) {
        CAutoMeas& mine = *m_aMeas[i];
        const bool divided = mine.m_bDivide != 0;
        const bool none = divided ? mine.m_aCandCode[1].codeCount == 0 && mine.m_aCandCode[2].codeCount == 0
                                  : mine.m_aCandCode[0].codeCount == 0;
        // An area gap breaks the run of repeats: codes 1, none, 1 in three measures give a symbol
        // in the first and in the third.
        if (none) {
            lastCode = 0;
            continue;
        }
        CKvMeas* meas = staff->GetMeas(static_cast<long>(i));
        if (!meas) continue;
        // The first half's symbol goes to the first note or rest that starts before a third of the
        // measure, the second half's to the first one from the middle on. With length 960 the
        // limits are 320 and 480, so a start at 360 carries no symbol.
        const std::int32_t third = mine.m_nLength / 3;
        const std::int32_t half = mine.m_nLength / 2;
        bool firstHalfDecided = false;
        std::vector<CKvMsg*> targets;
        walkMeasure(*meas, [&](CKvMsg& msg) {
            // Rests are included, so a chord can be shown where the melody is silent.
            if (msg.m_nKind == MsgKind::Note || msg.m_nKind == MsgKind::Rest) targets.push_back(&msg);
            return true;
        });
        for (CKvMsg* msg : targets) {
            const std::int32_t start = msg->m_wStartTime;
            if (!divided) {
                // A repeated chord needs no symbol, and the later notes give the same answer, so
                // the loop simply runs out.
                if (mine.GetCode(0) == lastCode) continue;
                write(mine, *msg, 0);
                break;
            }
            if (start < third) {
                // Only the earliest target decides for the first half; later ones before the third
                // are passed over even if nothing was written.
                if (firstHalfDecided) continue;
                firstHalfDecided = true;
                const int code = mine.GetCode(1);
                if (code == lastCode) continue;
                if (mine.m_aCandCode[1].codeCount == 0) {
                    // An empty first half ends the repeat, so the second half is written even if
                    // it has the chord that sounded before.
                    lastCode = 0;
                    continue;
                }
                write(mine, *msg, 1);
            } else if (start >= half) {
                if (mine.GetCode(2) == lastCode) continue;
                if (mine.m_aCandCode[2].codeCount == 0) {
                    lastCode = 0;
                    break;
                }
                write(mine, *msg, 2);
                break;
            }
        }
    }
}

// Turns the distance of the chord root from the tonic into a pitch class and looks up its
// spelling. A sum of 74 lies 14 above 60 and gives entry 2. Codes outside 1 to kCodeCount give 0.
std::int16_t CAutoStaff::CalcuRoot(int nCode) const {
    if (nCode < 1 || nCode > kCodeCount) return 0;
    const CodeName& name = (IsMinor() ? kMinorCodes : kMajorCodes)[static_cast<std::size_t>(nCode)];
    const int pitch = GetRelativity(60, m_nTonic + name.root);
    const auto& row = m_nKeyType == 2 ? kFlatRoots : kSharpRoots;
    return row[static_cast<std::size_t>(pitch)];
}

void CAutoStaff::SetCodeName(CChordSymbol& symbol, const std::string& name) const {
    CChordSurfixProc& table = quorbel::engineContext().globals.procCustomSurfix;
    const CChordSurfixProc::SurfixPos pos = table.FindSurfixRealName(name);
    // A surfix from the table is copied whole, with all its settings; for a name the table lacks,
    // only the name itself is set.
    if (const CChordSurfix* found = table.GetAt(pos)) {
        symbol.m_Surfix = *found;
        return;
    }
    symbol.m_Surfix.SetRealName(name);
}

// The second modulo keeps the result within 0 to 11 for a falling interval too: from 60 to 58 the
// first remainder is -2, and the result is 10.
int CAutoStaff::GetRelativity(int a, int b) { return ((b - a) % 12 + 12) % 12; }

int CAutoMeas::GetCode(int nArea) const {
    if (nArea < 0 || nArea >= kAreaCount) return 0;
    const tagCandCode& cand = m_aCandCode[static_cast<std::size_t>(nArea)];
    // The fixed code goes first because a rule can choose a candidate other than the first, and
    // LinkBybTemp leaves the list unchanged. Without codes the result is 0.
    if (cand.flags & kFixed) return cand.fixedCode;
    return cand.codeCount > 0 ? cand.codes[0] : 0;
}

void CAutoMeas::SetCodeCordinate(CChordSymbol& symbol, const CKvMsg& note) const {
    symbol.m_nX = 0;
    const int y = note.m_nY;
    // The offset is relative to the note. At y = -10 it is -23, which puts the symbol at -33 on
    // the common line; at y = -40 it is -6, so the symbol stands at -46.
    symbol.m_nY = static_cast<std::int16_t>(y >= kHighNoteY ? -y - kSymbolLift : kHighSymbolY);
}

void CAutoMeas::SetCodeColor(CChordSymbol& symbol, int nArea) const {
    const std::uint8_t flags = m_aCandCode[static_cast<std::size_t>(nArea)].flags;
    // Color 0 marks a decided chord; one that is merely the first candidate of an open area gets
    // the color read in CKvAutoCodeName::Preprocess1.
    symbol.SetColor((flags & (kFixed | kByRule)) ? 0 : m_pStaff->uncertainColor_);
}

void CAutoMeas::SetRhythm(CChordSymbol& symbol) {
    // The rhythm is moved rather than copied, so it goes to the first symbol written in the
    // measure and not to a second one.
    if (m_pRhythm) symbol.m_pRhythm = std::move(m_pRhythm);
}
