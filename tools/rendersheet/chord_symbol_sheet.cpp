/*
 * Builds two pages of chord symbols from the one table kChords. makePage sets the layout and
 * creates a single-staff 4/4 document, and addChord puts one symbol into a measure and returns it
 * for further changes. One page shows each table row once with a few special cases, the other
 * repeats the table to reach a hundred symbols. Both return null when the document cannot be
 * created.
 */
#include "tools/rendersheet/chord_symbol_sheet.h"

#include <memory>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_system.h"

namespace rendersheet {
namespace {

// Root and bass use different numberings: Bb is 15 as a root but 16 as a bass, so a number cannot
// be moved from one field to the other.
struct Chord {
    std::int16_t root;
    std::int16_t bass;
    const char* suffix;
};

// Initialize runs before the fields are filled, so the values set here are the ones that stay. The
// symbol is handed to the measure; the returned pointer only serves to adjust it afterwards.
CChordSymbol* addChord(CKvMeas& meas, short x, const Chord& c) {
    auto* chord = new CChordSymbol;
    chord->Initialize(meas.m_pSystem, ObjType::Symbol);
    chord->m_pParent = &meas;
    chord->m_nParentType = meas.m_nObjType;
    chord->m_nVoice = 1;
    chord->m_nX = x;
    chord->m_nY = -36;  // between the staves
    chord->m_nRootNo = c.root;
    chord->m_nBassNo = c.bass;
    chord->m_Surfix.SetRealName(c.suffix);
    meas.AddMsg(chord, 1);
    return chord;
}


// Root numbers: C 0, F# 8, G 10, A 13, Bb 15; bass numbers: E 7, Bb 16, C# 2.
constexpr Chord kChords[] = {
    {0, 0, ""},      {13, 0, "m"},   {10, 0, "7~(b9,#11,13)"}, {0, 0, ""},
    {0, 7, "maj7"},  {0, 16, ""},    {8, 0, "m7"},   {15, 0, ""},
    {2, 0, "m~7"},   {5, 0, "~b"},   {7, 0, "~(9)"}, {16, 0, "m7~(b5)"},
    {10, 0, "sus4"}, {3, 0, "7~(#9)"}, {13, 2, "7~#"}, {0, 0, "~(9,13)"},
};

// Callers choose blocks as measures / 4 so that everything fits on one page: 20 measures need 5,
// 16 need 4.
std::unique_ptr<CKvDoc> makePage(short measures, short blocks) {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_pFileInfo->usableWidth_ = 628;
    doc->m_pFileInfo->usableHeight_ = 953;
    doc->m_pFileInfo->blocksPerPage_ = static_cast<std::uint16_t>(blocks);
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->blockDistance_ = 40;
    if (!doc->CreateDocument(1, measures, 1, 4, 4)) return nullptr;
    return doc;
}

}  // namespace

std::unique_ptr<CKvDoc> makeHundredChordsPage() {
    constexpr short kMeasures = 20;
    constexpr short kPerMeasure = 5;
    auto doc = makePage(kMeasures, 5);
    if (!doc) return nullptr;
    // Runs on across the measures, so each one starts five rows further in the table: measure 1 at
    // row 5, measure 3 at row 15. The last symbol, 99, takes row 3.
    int n = 0;
    for (short i = 0; i < kMeasures; ++i)
        for (short k = 0; k < kPerMeasure; ++k, ++n)
            addChord(*doc->mainSystem()->GetMeas(0, i), static_cast<short>(10 + k * 48), kChords[n % 16]);
    return doc;
}

std::unique_ptr<CKvDoc> makeChordSymbolPage() {
    auto doc = makePage(16, 4);
    if (!doc) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    // The measure number is also the table row, so the special cases below depend on the order of
    // kChords.
    for (short i = 0; i < 16; ++i) {
        CChordSymbol* chord = addChord(*system.GetMeas(0, i), 20, kChords[i]);
        if (i < 4) chord->m_nY = -60;  // the first row has room above
        if (i == 1) {  // Am with its guitar diagram above the name
            chord->m_bShowFret = 1;
            chord->m_FretBoard.m_nY = -54;
            // One entry per string from the lowest up: the usual x02210 shape of A minor.
            chord->m_FretBoard.m_FretInfo.m_byString = {kFretNotPlayed, kFretOpen, 2, 2, 1, kFretOpen};
        }
        if (i == 3) {  // C with an accompaniment pattern, its name below the chord's
            chord->m_pRhythm = std::make_unique<CRhythm>();
            chord->m_pRhythm->m_RhythmInfo = {"8 Beat", "Pop\\8beat.zmf"};
            chord->m_pRhythm->m_nY = 10;
        }
        if (i == 15) {  // one and a half times the size
            // Against a normal size of 16.
            chord->m_wSize = 24;
            chord->m_nY = -24;
        }
    }
    return doc;
}

}  // namespace rendersheet
