// Multi-measure rests: runs of measures without notes compressed into one measure holding a kind-44
// symbol with the count, re-sized, expanded back, and looked for (kv_doc.h).
//
// The measures a rest stands for are deleted and inserted through the document's measure operations
// (`InsertMeasures`, `DeleteMeasure`). Each public member takes a whole-score snapshot in the open undo step first (with
// recording off that costs nothing), as the measure operations that it calls record nothing of their own.
#include <algorithm>
#include <array>
#include <functional>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_links.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"
#include "platform/core/logfont.h"
#include "platform/core/rounding.h"

namespace {

constexpr int kMaxPercent = 100;
constexpr std::int16_t kRestY = 16;
constexpr short kSymbolObject = 1;           // Initialize: an object of the symbol kind
constexpr unsigned char kAtPosition = 1;     // InsertMeasures staff flag

struct RestGeometry {
    std::int16_t x = 0;
    std::int16_t x2 = 0;
};

// Centred, percent % of the measure's 256 units.
RestGeometry geometryFor(int percent) {
    const std::int32_t w = MulDiv(kMeasXUnits, std::min(percent, kMaxPercent), 100);
    const auto x = static_cast<std::int16_t>((kMeasXUnits - w) / 2);
    return {x, static_cast<std::int16_t>(x + w)};
}

void setGeometryAndFont(CKvMsg& rest, int percent, const LOGFONTA& font) {
    const RestGeometry g = geometryFor(percent);
    rest.m_nX = g.x;
    rest.m_nX2 = g.x2;
    platform::ByteWriter out;
    platform::writeLogFont(out, font);
    rest.SetHead(static_cast<short>(out.size()), out.buffer().data());
}

// The multi-measure rest of a measure, found as IsRestCompMeas finds it; null when none.
CKvMsg* restOf(CKvMeas& meas) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) continue;
        if (m->isNoteRestChord() || m->m_nKind == MsgKind::Beam) return nullptr;
        if (m->m_nKind == MsgKind::MultiMeasRest) return m;
    }
    return nullptr;
}

// Measures first..last must exist (indexes of system 0).
void requireRange(const CKvSystem& system, long first, long last, const char* who) {
    if (first < 0 || last < first || last >= system.GetMeasNum())
        throw quorbel::InvalidArgument(std::string(who) + ": measure range outside the score");
}

// The whole score, then each block on its own: a page's undo keeps the measure columns its blocks have when
// the step is undone, so blocks whose columns the measure operations lay out again need their own record.
void snapshotScore(CKvDoc& doc) {
    if (!doc.IsReqBackup() || !doc.ObjectBackup(1)) return;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        for (short b = 0; b < page->GetBlockNum(); ++b)
            if (CKvBlock* block = page->GetBlock(b)) block->ObjectBackup(1);
    }
}

// The ties and slurs of every note of the measure (in chords and beam groups too), cut.
void cutLinksOf(CKvDoc& doc, CKvObject& container) {
    std::vector<std::uint32_t> notes;
    const std::function<void(CKvObject&)> collect = [&](CKvObject& c) {
        for (short i = 0; i < c.GetMsgNum(); ++i) {
            if (c.m_arrHandle[static_cast<std::size_t>(i)].flag != 1) continue;
            CKvMsg* m = c.GetMsg(i);
            if (!m) {
                --i;
                continue;
            }
            if (m->m_nKind == MsgKind::Note) notes.push_back(m->m_dwMsgID);
            else if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) collect(*m);
        }
    };
    collect(container);
    CKvSystem* system = doc.mainSystem();
    for (std::uint32_t id : notes)
        if (CKvMsg* note = system ? system->GetMsgFromMap(id) : nullptr) doc.TieSlurMsgDelProc(note);
}

// CompressRest without the snapshot. Every symbol is made before anything changes: an allocation failure
// leaves the score as it was.
void compressRun(CKvDoc& doc, long first, short n, int percent, const LOGFONTA& font) {
    if (n < 2) return;
    percent = std::min(percent, kMaxPercent);
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    const short staves = system->GetStaffNum();
    std::vector<std::unique_ptr<CKvMsg>> rests;
    for (short s = 0; s < staves; ++s) {
        CKvStaff* staff = system->GetStaff(s);
        long count = n;
        for (long m = first; m < first + n; ++m)
            if (CKvMeas* meas = staff->GetMeas(m))
                if (const unsigned short k = meas->IsRestCompMeas(nullptr); k > 0) count += k - 1;
        std::unique_ptr<CKvMsg> rest(new (std::nothrow) CKvMsg());
        if (!rest) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return;
        }
        rest->m_nKind = MsgKind::MultiMeasRest;
        rest->m_wValue = static_cast<std::uint16_t>(std::min<long>(count, 0xFFFF));
        rest->m_nY = kRestY;
        rest->m_nY2 = kRestY;
        rest->m_clrColor = 0;
        setGeometryAndFont(*rest, percent, font);
        rests.push_back(std::move(rest));
    }
    for (short s = 0; s < staves; ++s) {
        CKvMeas* meas = system->GetStaff(s)->GetMeas(first);
        if (!meas) continue;
        // Ties and slurs between the emptied measure and its neighbours are cut first (recorded for undo).
        cutLinksOf(doc, *meas);
        meas->RemoveAllMsg();
        std::unique_ptr<CKvMsg>& rest = rests[static_cast<std::size_t>(s)];
        rest->Initialize(meas->m_pSystem, kSymbolObject);
        if (meas->AddMsg(rest.get(), 1) > 0) static_cast<void>(rest.release());
    }
    doc.DeleteMeasure(static_cast<int>(first + 1), static_cast<int>(first + n - 1), 0);
    doc.m_bChanged = 1;
}

struct RunValues {
    std::int16_t unit = 0;
    std::int16_t beats = 0;
    std::uint8_t keys = 0;
    bool operator==(const RunValues&) const = default;
};

RunValues valuesOf(const CKvSystem& system, long m) {
    const CKvMeas* meas = system.GetStaff(0)->GetMeas(m);
    return {meas->m_nBeatUnit, meas->m_nBeats, meas->m_byKeyCount};
}

short runLength(long from, long to) { return static_cast<short>(std::min<long>(to - from + 1, SHRT_MAX)); }

}  // namespace

int CKvSystem::IsRestMeas(LONG nMeas) {
    for (short s = 0; s < GetStaffNum(); ++s) {
        CKvMeas* meas = GetStaff(s)->GetMeas(nMeas);
        if (!meas) continue;
        const int n = meas->ResetGetNextMsg(0, 0, 0, 0);
        short index = 0;
        for (int k = 0; k < n; ++k)
            if (const CKvMsg* m = meas->GetNextMsg(index); m && m->m_nKind == MsgKind::Note) return 0;
    }
    return 1;
}

void CKvDoc::CompressRest(long nFirst, short nCount, int nPercent, LOGFONTA font) {
    CKvSystem* system = mainSystem();
    if (!system || nCount < 2) return;
    requireRange(*system, nFirst, nFirst + nCount - 1, "CKvDoc::CompressRest");
    snapshotScore(*this);
    compressRun(*this, nFirst, nCount, nPercent, font);
}

void CKvDoc::CompressRestMeas(long nFirst, long nLast, int nPercent, LOGFONTA font) {
    CKvSystem* system = mainSystem();
    if (!system || system->GetStaffNum() == 0) return;
    requireRange(*system, nFirst, nLast, "CKvDoc::CompressRestMeas");
    snapshotScore(*this);
    for (long m = nLast; m >= nFirst; --m)
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (CKvMeas* meas = system->GetStaff(s)->GetMeas(m))
                if (CKvMsg* rest = restOf(*meas)) setGeometryAndFont(*rest, nPercent, font);

    bool inRun = false;
    long runLast = 0;
    RunValues run;
    for (long m = nLast; m >= nFirst; --m) {
        const bool rest = system->IsRestMeas(m) != 0;
        if (!inRun) {
            if (rest) {
                inRun = true;
                runLast = m;
                run = valuesOf(*system, m);
            }
            continue;
        }
        if (!rest) {
            compressRun(*this, m + 1, runLength(m + 1, runLast), nPercent, font);
            inRun = false;
        } else if (!(valuesOf(*system, m) == run)) {
            compressRun(*this, m + 1, runLength(m + 1, runLast), nPercent, font);
            runLast = m;
            run = valuesOf(*system, m);
        } else if (m == nFirst) {
            compressRun(*this, nFirst, runLength(nFirst, runLast), nPercent, font);
        }
    }
    m_bChanged = 1;
}

int CKvDoc::CompressRestMeas(int nPercent, LOGFONTA font, unsigned long nMode) {
    int first = 0;
    int last = 0;
    if (nMode == 1) {
        if (GetSelMeasNumRange(first, last) < 0 || last <= first) return 0;
    } else if (nMode == 2) {
        CKvSystem* system = mainSystem();
        if (!system) return 0;
        last = static_cast<int>(system->GetMeasNum()) - 1;
        if (last < 0) return 0;
    } else {
        return 0;
    }
    CompressRestMeas(first, last, nPercent, font);
    m_bChanged = 1;
    return 1;
}

void CKvDoc::UnCompressRestMeas(short nMode) {
    CKvSystem* system = mainSystem();
    if (!system || system->GetStaffNum() == 0) return;
    int first = 0;
    int last = static_cast<int>(system->GetMeasNum()) - 1;
    if (nMode == 1) {
        int selFirst = 0;
        int selLast = 0;
        if (GetSelMeasNumRange(selFirst, selLast) >= 0) {
            first = std::max(selFirst, 0);
            last = std::min(selLast, last);
        }
    }
    if (last < first) return;
    const bool endsAtLast = last == system->GetMeasNum() - 1;
    snapshotScore(*this);
    // The expanded measures take their time signature on the main staves even while an ossia is selected: the
    // ossia's staff indexes would throw halfway, with the measures already replaced.
    const quorbel::MainStavesOnly mainStaves;
    for (int m = last; m >= first; --m) {
        CKvMeas* meas = system->GetStaff(0)->GetMeas(m);
        const unsigned short k = meas ? meas->IsRestCompMeas(nullptr) : 0;
        if (k == 0) continue;
        // A count the score cannot hold (from a damaged file) stays compressed.
        if (quorbel::insertMeasEnable(*this, static_cast<short>(std::min<int>(k, SHRT_MAX))) != -1) continue;
        const std::uint8_t display = meas->m_byTimeDisplay;
        const auto beats = static_cast<std::uint8_t>(meas->m_nBeats);
        const auto unit = static_cast<std::uint8_t>(meas->m_nBeatUnit);
        const int shown = (meas->m_byDisplayFlags & MeasDisplay::TimeShown) ? 1 : 0;
        // Whole fields: a composite signature keeps its parts after the first text's terminator.
        std::array<char, sizeof meas->m_szBeatsText> num{};
        std::array<char, sizeof meas->m_szUnitText> den{};
        std::memcpy(num.data(), meas->m_szBeatsText, num.size());
        std::memcpy(den.data(), meas->m_szUnitText, den.size());

        const int staves = system->GetStaffNum();
        std::vector<unsigned char> flags(static_cast<std::size_t>(staves), kAtPosition);
        if (!InsertMeasures(m, k, kInsertAfter, staves, flags.data(), 0)) continue;
        DeleteMeasure(m, m, 0);
        for (int i = m; i < m + k; ++i) {
            if (display != 0)
                SetPakToMeas(i, display, beats, unit, num.data(), den.data(), shown, 0, 1, 1);
            else
                SetPakToMeas(i, beats, unit, shown, 0, 1);
        }
        for (short s = 0; s < system->GetStaffNum(); ++s) {
            CKvStaff* staff = system->GetStaff(s);
            for (int i = m; i < m + k; ++i) {
                CKvMeas* fresh = staff->GetMeas(i);
                if (!fresh) continue;
                fresh->m_byRightBar = BarType::Normal;
                if (i != m) fresh->m_byLeftBar = BarType::Normal;
            }
        }
    }
    if (endsAtLast)
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (CKvStaff* staff = system->GetStaff(s); staff->GetMeasNum() > 0)
                staff->GetMeas(staff->GetMeasNum() - 1)->m_byRightBar = BarType::Final;
    m_bChanged = 1;
}

int CKvDoc::IsRestComp(int bAll, int) {
    CKvSystem* system = mainSystem();
    if (!system || system->GetStaffNum() == 0) return 0;
    int first = 0;
    int last = static_cast<int>(system->GetMeasNum()) - 1;
    // Decision: without selection records the selected range is empty, so the answer is 0.
    if (!bAll && GetSelMeasNumRange(first, last) < 0) return 0;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        for (int m = std::max(first, 0); m <= last; ++m)
            if (CKvMeas* meas = staff->GetMeas(m); meas && meas->IsRestCompMeas(nullptr) > 0) return 1;
    }
    return 0;
}
