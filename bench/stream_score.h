// The generated score of the engine stream benchmarks: 8 staves of 1000 measures, 8 notes a measure (every
// other pair bound by a slur), 64 000 symbols.
#pragma once

#include <memory>

#include "engine/editing/tests/stream_fixture.h"

namespace bench {

inline constexpr short kStaves = 8;
// Kept as long but cast to short for each GetMeas call, so it must stay at or below 32767.
inline constexpr long kMeasures = 1000;
inline constexpr int kNotesPerMeasure = 8;

// Builds a fresh document on each call and hands ownership to the caller.
inline std::unique_ptr<CKvDoc> bigScore() {
    auto doc = std::make_unique<CKvDoc>();
    stream_fixture::setGeometry(*doc, 10, 4);
    doc->CreateDocument(kStaves, kMeasures, 1, 4, 4);
    doc->m_nLoadVersion = stream_fixture::kCurrentVersion;
    CKvSystem& system = *doc->mainSystem();
    for (short s = 0; s < kStaves; ++s) {
        system.GetStaff(s)->SetStaffNameToMsg("Staff", "", "", "", 0, 0);
        for (long m = 0; m < kMeasures; ++m) {
            CKvMeas& meas = *system.GetMeas(s, static_cast<short>(m));
            // Restarts in each measure, so no slur crosses a bar line.
            CKvMsg* previous = nullptr;
            for (int n = 0; n < kNotesPerMeasure; ++n) {
                CKvMsg* note = stream_fixture::addNote(meas, static_cast<short>(10 + n * 30), static_cast<short>(n * 5),
                                                       static_cast<std::uint8_t>(60 + n));
                // Odd n binds a note to the one before it: 0-1, 2-3, 4-5 and 6-7, four slurs a
                // measure and 32 000 in the score.
                if (previous && n % 2 == 1) stream_fixture::bind(*previous, *note, MsgKind::Slur);
                previous = note;
            }
        }
    }
    return doc;
}

}  // namespace bench
