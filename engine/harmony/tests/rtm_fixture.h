// Chords, events, a rhythm and a small pattern score for the accompaniment tests, and the native file
// bytes of a pattern score.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/score_file_layout.h"
#include "engine/editing/tests/stream_fixture.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/rtm_data.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"

namespace rtm_fixture {

// A chord symbol by root number, bass number and interval steps ("43" a major triad).
struct ChordSpec {
    std::int16_t root = 0;
    std::int16_t bass = 0;
    const char* steps = "";
    const char* suffix = nullptr;  // a full suffix name, or none
};
inline std::unique_ptr<CChordSymbol> chord(const ChordSpec& spec) {
    auto c = std::make_unique<CChordSymbol>();
    c->m_nRootNo = spec.root;
    c->m_nBassNo = spec.bass;
    if (spec.suffix) c->m_Surfix.SetRealName(spec.suffix);
    c->m_Surfix.InfoFromString(spec.steps);
    return c;
}
inline std::unique_ptr<CChordSymbol> chord(std::int16_t root, std::int16_t bass, const char* steps) {
    return chord(ChordSpec{root, bass, steps, nullptr});
}

inline tagMidiMsg event(std::uint8_t staff, std::uint8_t key, std::uint16_t start, std::uint32_t value) {
    tagMidiMsg e;
    e.staff = staff;
    e.key = key;
    e.velocity = key ? 100 : 0;
    e.start = start;
    e.value = value;
    return e;
}

inline std::unique_ptr<CRhythm> rhythm() {
    auto r = std::make_unique<CRhythm>();
    r->m_strGroupName = "Pop/Rock";
    r->m_RhythmInfo = {"8 Beat", "Pop\\8beat.kvc"};
    r->m_nY = 30;
    r->m_RtmData.m_nMeasNum = 1;
    r->m_RtmData.m_nMeasLength = 1920;
    r->m_RtmData.m_bLoaded = 1;
    r->m_RtmData.m_arrEvents = {event(0, 60, 0, 512), event(0, 0, 0, 0x0000C0)};
    r->m_RtmData.m_arrStaffInfo = {{127, 0, 0, 1, 0}};
    return r;
}

inline CKvMsg* note(CKvMeas& meas, short x, std::int16_t start, std::uint8_t key, std::uint32_t length,
                    std::uint32_t offset = 0) {
    CKvMsg* n = stream_fixture::addNote(meas, x, 40, key);
    NoteHead head;
    n->GetNoteHead(head);
    head.length = length;
    head.offset = offset;
    n->SetNoteHead(head);
    n->m_wType = 3;  // quarter notes: the loader places them one after the other
    n->m_wOrgStartTime = start;
    return n;
}

inline CKvMsg* message(CKvMeas& meas, short x, std::int16_t start, std::uint32_t packed) {
    CKvMsg* m = stream_fixture::addSymbol(meas, MsgKind::MidiShort, x, -40, 1);
    m->m_dwLinkID = packed;
    m->m_wValue = 1;
    m->m_wOrgStartTime = start;
    return m;
}

// Two staves of two 4/4 measures (960 ticks). Staff 0: program 34, volume 100; a tied pair of C 60
// (240 + 240 ticks), a volume and a pan controller, E 64 (sounding 120 ticks); then G 67. Staff 1: drums on channel 9, key
// offset -12, one note 24 ticks late.
inline void buildPattern(CKvDoc& doc) {
    stream_fixture::setGeometry(doc, 4, 2);
    doc.CreateDocument(2, 2, 1, 4, 4);
    doc.m_nLoadVersion = stream_fixture::kCurrentVersion;
    CKvSystem& system = *doc.mainSystem();
    CKvStaff& melody = *system.GetStaff(0);
    melody.m_abyVolume[0] = 100;
    melody.m_abyProgram[0] = 34;
    melody.m_abyChannel[0] = 0;
    CKvStaff& drums = *system.GetStaff(1);
    drums.m_abyVolume[0] = 90;
    drums.m_abyProgram[0] = 1;
    drums.m_abyChannel[0] = 9;
    drums.m_byPlay = 0xF4;

    CKvMeas& m0 = *system.GetMeas(0, 0);
    CKvMsg* first = note(m0, 10, 0, 60, 240);
    first->m_wFlags |= MsgFlag::TieStart;
    message(m0, 20, 0, 0x6407B0);
    CKvMsg* second = note(m0, 64, 240, 60, 240);
    second->m_wFlags |= MsgFlag::TieEnd;
    message(m0, 128, 480, 0x400AB0);
    note(m0, 192, 480, 64, 120);
    note(*system.GetMeas(1, 0), 10, 0, 36, 120, 24);
    note(*system.GetMeas(0, 1), 128, 0, 67, 120);
}

// The native layout of doc: with or without the header block, at a version.
inline std::vector<std::uint8_t> nativeBytes(CKvDoc& doc, std::int16_t version, bool headered) {
    platform::ByteWriter out;
    if (headered) {
        std::vector<std::uint8_t> header(quorbel::kScoreHeaderBytes, 0);
        std::memcpy(header.data() + quorbel::kScoreHeaderMagicAt, quorbel::kScoreHeaderMagic, 4);
        header[quorbel::kScoreHeaderVersionAt] = static_cast<std::uint8_t>(version);
        header[quorbel::kScoreHeaderVersionAt + 1] = static_cast<std::uint8_t>(version >> 8);
        out.u32(static_cast<std::uint32_t>(quorbel::kScoreHeaderBytes));
        out.bytes(header.data(), header.size());
        out.u16(3);
        out.bytes("ab", 3);
    }
    std::vector<std::uint8_t> summary(quorbel::kScoreSummaryBytes, 0);
    std::memcpy(summary.data(), quorbel::kScoreSummaryMagic, 4);
    summary[quorbel::kScoreSummaryVersionAt] = static_cast<std::uint8_t>(version);
    summary[quorbel::kScoreSummaryVersionAt + 1] = static_cast<std::uint8_t>(version >> 8);
    out.bytes(summary.data(), summary.size());
    doc.m_CtrlTool.Write(out);
    doc.m_pFileInfo->Write(out);
    doc.Save(out);
    return out.take();
}

}  // namespace rtm_fixture
