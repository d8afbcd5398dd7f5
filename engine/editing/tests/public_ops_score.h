// A score built only through the engine's own operations, as the program's commands build one: measures and
// staves appended, notes entered with automatic beaming, then tuplets, ties, slurs, cross-staff notes, texts,
// lyrics, automatic chord names, an ending and a multi-measure rest made from selections.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/kv_doc_insert.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_records.h"

namespace public_ops {

inline constexpr short kMeasures = 16;
inline constexpr long kRestFirst = 11;  // measures kRestFirst..kMeasures-1 stay empty for the multi-measure rest

struct ScoreBuilder {
    CKvDoc& doc;

    CKvMeas* meas(short staff, long index) { return doc.mainSystem()->GetMeas(staff, static_cast<short>(index)); }

    // A note of voice 1 entered at x (1/256 of the measure) on staff step `step` above the bottom line.
    CKvMsg* note(short staff, long index, short x, short step, std::uint16_t value, std::uint8_t kind = MsgKind::Note) {
        CKvMeas* m = meas(staff, index);
        if (!m) return nullptr;
        const LONG y = -static_cast<LONG>(step) * (doc.m_nLineSpace / 2);
        CKvMsg prototype(m, POINT{x, y}, kind, 1, value, 1, 0, 0, 0, 0, 0);
        return quorbel::docInsertNewNoteMsg(doc, staff, index, &prototype, 3, 1, 1, 1, nullptr, 0, 1);
    }

    // The measure alone selected, its symbols marked.
    void select(short staff, long index) {
        doc.RemoveAllSelRect(1, 0);
        doc.AddSelRect(2, nullptr, meas(staff, index), nullptr, nullptr);
        doc.SetSelectedMsg();
    }
    void clearSelection() { doc.RemoveAllSelRect(1, 0); }

    // A text of the current form: the item stream of one run, its characters made UTF-16.
    static std::vector<std::uint8_t> textHead(const std::string& text, short size) {
        std::vector<std::uint8_t> old;
        long length = 0;
        quorbel::MakeTextMsgInfo(old, length, 0, 0, 0, size, 0, text);
        const std::optional<std::vector<std::uint8_t>> current = quorbel::convertOldTextHead(old);
        return current ? *current : old;
    }

    // A text symbol over a measure (page null) or on a page.
    CKvMsg* text(CKvMeas* parent, CKvPage* page, short x, short y, short width, const std::string& words) {
        CKvMsg prototype;
        prototype.m_nKind = MsgKind::MultiLineText;
        prototype.m_nVoice = 1;
        prototype.m_nX = x;
        prototype.m_nY = y;
        prototype.m_nX2 = width;
        prototype.m_nY2 = 30;
        const std::vector<std::uint8_t> head = textHead(words, 12);
        prototype.SetHead(static_cast<short>(head.size()), head.data());
        return page ? quorbel::docAddPageMsg(doc, page, &prototype, 0, 1) : quorbel::docAddMsg(doc, parent, &prototype, 1, 0);
    }

    // The measure's first lyric line, `spaces` line spacings below the staff's bottom line.
    void lyricLine(CKvMeas& m, int spaces) {
        const auto y = static_cast<std::uint16_t>(spaces * doc.m_nLineSpace);
        const std::uint8_t line[2] = {static_cast<std::uint8_t>(y & 0xFF), static_cast<std::uint8_t>(y >> 8)};
        m.SetHead(2, line);
    }

    // A lyric syllable under a note (verse 0).
    void lyric(CKvMsg& under, const std::u16string& syllable) {
        quorbel::LyricRecord record;
        record.size = 10;
        record.text = syllable;
        const std::vector<std::uint8_t> head = quorbel::writeLyricRecord(record);
        auto* msg = new CKvMsg(static_cast<CKvObject*>(&under));
        msg->m_nKind = MsgKind::Text;
        msg->m_nVoice = 1;
        msg->SetHead(static_cast<short>(head.size()), head.data());
        under.AddMsg(msg, 1, 1);
    }
};

// The score built into a new document; false when an operation the build relies on fails.
inline bool buildScore(CKvDoc& doc) {
    CKvFileInfo& info = *doc.m_pFileInfo;
    info.usableWidth_ = 628;
    info.usableHeight_ = 953;
    info.blocksPerPage_ = 4;
    info.measPerBlock_ = 4;
    if (doc.CreateDocument(2, 8, 1, 4, 4) != 1) return false;
    if (doc.AddMeas(kMeasures - 8, 0) == 0) return false;
    doc.Open();
    doc.m_bUndoOn = 1;
    ScoreBuilder b{doc};

    // Measure 1: eight eighths, beamed by the beats as they are entered.
    const short melody[] = {8, 7, 6, 5, 6, 7, 8, 9};
    for (short i = 0; i < 8; ++i)
        if (!b.note(0, 0, static_cast<short>(i * 32), melody[i], 4)) return false;
    // Measure 2: six eighths made triplets.
    for (short i = 0; i < 6; ++i)
        if (!b.note(0, 1, static_cast<short>(i * 40), static_cast<short>(4 + i), 4)) return false;
    b.select(0, 1);
    doc.SetTuplet(1, 3 | (2 << 8), 0, 0);
    // Measure 3: two halves of one pitch, tied; measure 4: four quarters under a slur.
    b.note(0, 2, 0, 6, 2);
    b.note(0, 2, 128, 6, 2);
    b.select(0, 2);
    doc.BindByTie(1, 10, -4, 14, 0);
    for (short i = 0; i < 4; ++i) b.note(0, 3, static_cast<short>(i * 64), static_cast<short>(3 + 2 * i), 3);
    b.select(0, 3);
    doc.BindBySlur(1, 10, -4, 14, 0);
    // The lower staff: quarters in measures 1-8; measure 5's upper quarters cross down to it.
    for (long m = 0; m < 8; ++m)
        for (short i = 0; i < 4; ++i) b.note(1, m, static_cast<short>(i * 64), static_cast<short>(6 + (i + m) % 4), 3);
    for (short i = 0; i < 4; ++i) b.note(0, 4, static_cast<short>(i * 64), static_cast<short>(9 + i), 3);
    b.select(0, 4);
    doc.SetMsgDownStaffView(0);
    // Measures 6-11: a tune with lyrics.
    const std::u16string syllables[] = {u"La", u"la", u"lu", u"li"};
    for (long m = 5; m < kRestFirst; ++m) {
        b.lyricLine(*b.meas(0, m), 3);
        for (short i = 0; i < 4; ++i)
            if (CKvMsg* n = b.note(0, m, static_cast<short>(i * 64), static_cast<short>(2 + (i * 3 + m) % 7), 3))
                b.lyric(*n, syllables[i]);
    }
    b.clearSelection();
    // Texts: one on the first page, one over measure 2.
    b.text(nullptr, doc.GetPage(0), 0, 10, 628, "Built by the engine's operations");
    b.text(b.meas(0, 1), nullptr, 8, static_cast<short>(-6 * doc.m_nLineSpace), 120, "dolce");
    // Chord names over the first staff, by the automatic chord naming.
    if (doc.m_AutoCodeName.Open(&doc) == 1) {
        doc.m_AutoCodeName.Process(0);
        doc.m_AutoCodeName.Close();
    }
    // A first ending over measures 9-10.
    doc.SetEndingRepeat(8, 9, 1, std::string("1."), 0);
    // The empty measures at the end: one multi-measure rest.
    LOGFONTA font;
    font.lfHeight = -24;
    font.lfWeight = 700;
    font.setFaceName("Liberation Serif");
    doc.CompressRestMeas(kRestFirst, kMeasures - 1, 60, font);
    return true;
}

}  // namespace public_ops
