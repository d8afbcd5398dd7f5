// Stand-ins for the Encore converters not built yet (enc_convert_links.h): each symbol is dropped.
#include "engine/import/enc_convert_links.h"

#include "engine/import/enc_doc.h"
#include "engine/render/score_view.h"

namespace {

// Common body of the converters below that take a symbol. It only reads the symbol and is handed
// neither document, so a call cannot alter the score. The numbers go through std::to_string, which
// prints the byte byKind as digits rather than as a character: kind 5 with byKind 17 in
// EncToKVC_Dynamic1 gives "Encore import: EncToKVC_Dynamic1 not converted (kind 5, byKind 17)".
int dropped(const char* name, const CEncSymbol& symbol) {
    // The log is optional. This test keeps an unset one from being called, and the message is
    // built only when there is somewhere to send it. Nothing merges repeats, so each dropped
    // symbol adds its own entry.
    if (const auto& log = quorbel::renderServices().debugLog)
        log(std::string("Encore import: ") + name + " not converted (kind " + std::to_string(symbol.WhatIsSymbol()) +
            ", byKind " + std::to_string(symbol.byKind) + ")");
    // The result is 1 whether or not anything was logged, the same value the Read methods in
    // enc_reader.cpp give on success. A caller therefore cannot tell from it that the symbol was
    // left out; only the log shows that.
    return 1;
}

}  // namespace

// The parameters without names are unused; they keep the signature that callers link against. The
// name is passed as a plain string, so a stub that is renamed or copied needs its string changed
// too, or the log reports the wrong converter.
int EncToKVC_Dynamic1(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Dynamic1", symbol); }
int EncToKVC_Dynamic2(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Dynamic2", symbol); }
int EncToKVC_Segno(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Segno", symbol); }
int EncToKVC_DalSegno(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_DalSegno", symbol); }
int EncToKVC_RepeatMeas(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_RepeatMeas", symbol); }
int EncToKVC_Cesura(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Cesura", symbol); }
int EncToKVC_Breath(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Breath", symbol); }
int EncToKVC_Flower(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Flower", symbol); }
int EncToKVC_Slide1(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Slide1", symbol); }
int EncToKVC_Slide2(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Slide2", symbol); }
int EncToKVC_Slide3(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Slide3", symbol); }
int EncToKVC_Slide4(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_Slide4", symbol); }
int EncToKVC_MarkUp(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_MarkUp", symbol); }
int EncToKVC_MarkDown(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_MarkDown", symbol); }
int EncToKVC_MarkBigDown(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_MarkBigDown", symbol); }
int EncToKVC_MidiMsg(CKvDoc&, CEncDoc&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) { return dropped("EncToKVC_MidiMsg", symbol); }
// This longer form also receives the system, the measure and an int ahead of the symbol. The
// measure comes by non-const reference but stays unchanged here.
int EncToKVC_Graphic(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_Graphic", symbol);
}
int EncToKVC_Crescendo(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_Crescendo", symbol);
}
int EncToKVC_InversN(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_InversN", symbol);
}
int EncToKVC_InversM(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_InversM", symbol);
}
int EncToKVC_PageSlur(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_PageSlur", symbol);
}
int EncToKVC_Alpegio(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_Alpegio", symbol);
}
int EncToKVC_PolyLine(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_PolyLine", symbol);
}
int EncToKVC_TwoLines(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_TwoLines", symbol);
}
int EncToKVC_Trill(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_Trill", symbol);
}
int EncToKVC_Pedal(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_Pedal", symbol);
}
int EncToKVC_MeasText(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_MeasText", symbol);
}
int EncToKVC_Metronome(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol, CKvMeas&,
    std::uint8_t) {
    return dropped("EncToKVC_Metronome", symbol);
}

// Unlike the group above, there is no int between the measure and the symbol.
int EncToKVC_Lyric(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, const CEncSymbol& symbol, CKvMeas&, std::uint8_t) {
    return dropped("EncToKVC_Lyric", symbol);
}

int EncToKVC_ChordSymbol(CKvDoc&, CEncDoc&, const CEncSystem&, CEncMeas&, const CEncSymbol& symbol, CKvMeas&,
                         std::uint8_t) {
    return dropped("EncToKVC_ChordSymbol", symbol);
}

// Takes the continuing ties instead of a symbol, so it has nothing to hand to dropped(). It
// returns 1 without a log entry, and ties left pending at this point disappear silently.
int EncToKVC_NoneProcTie(CKvDoc&, CEncDoc&, const quorbel::enc::ContinuingTies&, std::uint8_t) { return 1; }

// Returns nothing and logs nothing. The progress pointer is never dereferenced, so null is
// accepted here, and no progress is reported for this step.
void EncToKVC_8vab(CKvDoc&, quorbel::LoadProgress*, CEncDoc&) {}

// Leaves both documents as they are, with no result or log entry to show that the step did
// nothing.
void EncToKVC_StaffNamePos_Correction(CKvDoc&, CEncDoc&) {}
