// The signs sheet: chord names, fret board, dynamics, codas, small digits, single glyphs, MIDI labels,
// framed measure numbers, endings of each type and style, staff names, header and footer with fields.
#include <cstring>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"
#include "tools/rendersheet/sample_score.h"

namespace rendersheet {

namespace {

CKvMsg* add(CKvMeas& meas, std::uint8_t kind, short x, short y) {
    auto* msg = new CKvMsg(&meas);
    msg->m_nKind = kind;
    msg->m_nVoice = 1;
    msg->m_nX = x;
    msg->m_nY = y;
    meas.AddMsg(msg, 1, 1);
    return msg;
}

std::vector<std::uint8_t> headerEntry(short font, std::uint8_t size, std::uint8_t style, std::uint8_t align,
                                      std::uint8_t mirror, std::int16_t start, const std::string& text) {
    platform::ByteWriter w;
    w.u16(static_cast<std::uint16_t>(font));
    w.u8(size);
    w.u8(style);
    w.u8(align);
    w.u8(mirror);
    w.i16(start);
    w.i16(1);
    w.u8(static_cast<std::uint8_t>(text.size()));
    w.u8(0);
    w.bytes(text.data(), text.size());
    return w.take();
}

}  // namespace

std::unique_ptr<CKvDoc> makeSignsPage() {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_pFileInfo->usableWidth_ = 628;
    doc->m_pFileInfo->usableHeight_ = 953;
    doc->m_pFileInfo->blocksPerPage_ = 3;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->firstLength_ = 120;
    doc->m_pFileInfo->blockDistance_ = 30;
    if (!doc->CreateDocument(2, 24, 1, 4, 4)) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    system.GetStaff(0)->m_byJoinBegin = 4 | 1;
    system.GetStaff(1)->m_byJoinEnd = 4 | 1;
    std::strcpy(system.GetStaff(0)->m_szName, "Guitar");
    std::strcpy(system.GetStaff(1)->m_szName, "Bass");
    auto meas = [&](short staff, short index) -> CKvMeas& { return *system.GetMeas(staff, index); };

    // Chord names above the upper staff.
    const char* chords[] = {"C", "F#m7", "Bbmaj7(9,#11)/D", "G7/F#", "Ebm", "A7(b9)", "Dsus4", "C/E"};
    for (short i = 0; i < 8; ++i) {
        CKvMsg* chord = add(meas(0, i), MsgKind::ChordNameText, 20, -60);
        chord->TextToKvMsg(chords[i]);
        chord->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    }
    // Dynamics below the lower staff.
    for (short i = 0; i < 4; ++i) add(meas(1, i), MsgKind::Dynamic, 40, 20)->m_wType = static_cast<std::uint16_t>(2 + 3 * i);
    // Codas: a sign with its text, and the text with a sign after it.
    CKvMsg* coda = add(meas(0, 8), MsgKind::CodaSegno, 60, -44);
    const std::string toCoda = "To Coda";
    coda->SetHead(static_cast<short>(toCoda.size()), reinterpret_cast<const std::uint8_t*>(toCoda.data()));
    coda->m_wValue = 0x0302;
    CKvMsg* fine = add(meas(0, 9), MsgKind::CodaSegno, 40, -44);
    std::vector<std::uint8_t> head = {static_cast<std::uint8_t>(doc->m_FontDatas.GetFontNumber("Liberation Serif")), 0,
                                      12, 0, 3};
    for (char c : std::string("D.S. al Coda")) head.push_back(static_cast<std::uint8_t>(c));
    fine->SetHead(static_cast<short>(head.size()), head.data());
    fine->m_wType = 1;
    fine->m_wStyle = 0x0101;  // a sign after the text: index 1
    fine->m_wLayoutC = 1;
    fine->m_nX2 = 6;
    // Small digits, every single glyph, MIDI labels.
    for (short d = 0; d < 6; ++d) add(meas(1, 8), MsgKind::FontSymbol, static_cast<short>(20 + 36 * d), -10)->m_wValue = static_cast<std::uint16_t>(d);
    const std::uint8_t singles[] = {MsgKind::Breath, MsgKind::Flower, MsgKind::Caesura, MsgKind::Slide1, MsgKind::Slide2,
                                    MsgKind::Slide3, MsgKind::Slide4, MsgKind::CircleUp, MsgKind::CircleDown,
                                    MsgKind::BigCircleDown};
    for (short i = 0; i < 10; ++i) add(meas(0, static_cast<short>(10 + i / 5)), singles[i], static_cast<short>(20 + 45 * (i % 5)), -8);
    add(meas(1, 9), MsgKind::MeasRepeat, 128, -16);
    CKvMsg* program = add(meas(1, 10), MsgKind::MidiShort, 30, -60);
    program->m_wType = 1;
    program->m_dwLinkID = 0x00C0;
    CKvMsg* volume = add(meas(1, 11), MsgKind::MidiShort, 30, 30);
    volume->m_wType = 1;
    volume->m_dwLinkID = 0x6407B0;
    // A fret board with its name.
    CKvMsg* fret = add(meas(0, 12), MsgKind::FretData, 60, -70);
    const std::string name = "Am7";
    std::vector<std::uint8_t> fretHead(name.begin(), name.end());
    for (std::uint8_t b : {0b000100, 0b001010, 0, 0, 0x51, 0, 0, 0}) fretHead.push_back(b);
    fret->SetHead(static_cast<short>(fretHead.size()), fretHead.data());
    fret->m_dwLinkID = static_cast<std::uint32_t>(name.size());
    fret->m_wValue = 0b10'00'00'00'00'11;  // first string muted, sixth open
    CKvMsg* fret5 = add(meas(0, 13), MsgKind::FretData, 60, -70);
    fret5->SetHead(static_cast<short>(fretHead.size()), fretHead.data());
    fret5->m_dwLinkID = static_cast<std::uint32_t>(name.size());
    fret5->m_wType = 3;

    // A bitmap symbol (a checkered 32 x 16 block in blue) in measure 14 of the lower staff.
    {
        static std::uint8_t bits[16 * 4];
        for (int row = 0; row < 16; ++row)
            for (int b = 0; b < 4; ++b) bits[row * 4 + b] = static_cast<std::uint8_t>((row / 4 + b) % 2 ? 0x0F : 0xF0);
        BITMAP bm;
        bm.bmWidth = 32;
        bm.bmHeight = 16;
        bm.bmWidthBytes = 4;
        bm.bmBits = bits;
        auto* bitmap = new CBitmapMsg;
        bitmap->CKvObject::Initialize(meas(1, 13).m_pSystem, 1);
        bitmap->m_pParent = &meas(1, 13);
        bitmap->m_nParentType = ObjType::Measure;
        bitmap->m_nKind = MsgKind::Bitmap;
        bitmap->m_nVoice = 1;
        bitmap->m_nX = 40;
        bitmap->m_nY = -40;
        bitmap->m_nX2 = 64;
        bitmap->m_nY2 = 32;
        bitmap->m_clrColor = RGB(0, 0, 200);
        bitmap->InitializeBMP(bm);
        meas(1, 13).AddMsg(bitmap, 1, 1);
    }

    // Endings: a bracket over two measures, a one-measure second ending, an open and a dashed one.
    auto ending = [&](short index, std::uint8_t part, std::uint8_t style, const char* text) {
        for (short s = 0; s < 2; ++s) {
            CKvMeas& m = meas(s, index);
            m.m_byEndingNo = 1;
            m.m_byEndingPart = part;
            m.m_byEndingOption = style;
            std::strcpy(m.m_szEndingText, text);
        }
    };
    ending(1, EndingPart::First, 0, "1.");
    ending(2, EndingPart::Last, 0, "1.");
    ending(3, EndingPart::Single, 0, "2.");
    ending(5, EndingPart::Single, 1, "1.-3.");
    ending(6, EndingPart::First, 2, "4.");
    ending(7, EndingPart::Last, 2, "4.");
    meas(0, 2).m_byRightBar = 2;
    meas(1, 2).m_byRightBar = 2;

    // Header (from page 1: first on page 2) and footer (mirrored, with date and time).
    const short sans = doc->m_FontDatas.GetFontNumber("Liberation Sans");
    std::vector<std::uint8_t> header = headerEntry(sans, 10, 2, 0, 0, 1, "Signs sheet - page #p");
    const auto second = headerEntry(sans, 9, 0, 2, 0, 0, "#D #T");
    header.insert(header.end(), second.begin(), second.end());
    doc->m_MsgHeadFoot63.SetHead(static_cast<short>(header.size()), header.data());
    std::vector<std::uint8_t> footer = headerEntry(sans, 10, 1, 2, 1, 0, "- #P -");
    const auto footer2 = headerEntry(sans, 8, 0, 1, 0, 0, "printed #d");
    footer.insert(footer.end(), footer2.begin(), footer2.end());
    doc->m_MsgHeadFoot64.SetHead(static_cast<short>(footer.size()), footer.data());
    return doc;
}

std::unique_ptr<CKvDoc> makeCutSignsPage() {
    std::unique_ptr<CKvDoc> doc = makeSignsPage();
    if (!doc) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    for (short i = 0; i < 14; ++i) {
        CKvMeas& m = *system.GetMeas(0, i);
        // Lyric lines: one verse only, the others beyond the head.
        const std::uint8_t line[2] = {0x20, 0};
        m.SetHead(2, line);
        for (short j = 0; j < m.GetMsgNum(); ++j) {
            CKvMsg* msg = m.GetMsg(j);
            if (!msg) continue;
            if (msg->m_nKind == MsgKind::ChordNameText) msg->m_dwLinkID = 0xFFFF;        // suffix beyond the head
            if (msg->m_nKind == MsgKind::ChordNameText && i % 2) msg->m_nY2 = 200;     // tension lines beyond it
            if (msg->m_nKind == MsgKind::FretData) msg->m_dwLinkID = 0xFFFFFFF0u;     // name beyond the head
            if (msg->m_nKind == MsgKind::CodaSegno) msg->SetHead(3, msg->head().data());
            if (msg->m_nKind == MsgKind::FontSymbol) msg->m_wValue = 0xFFFF;
        }
    }
    // Header entries whose text runs past the head, and a head below the entry size.
    std::vector<std::uint8_t> header = headerEntry(0, 10, 0, 0, 0, 0, "cut");
    header[10] = 250;
    header.resize(30, 'x');
    doc->m_MsgHeadFoot63.SetHead(static_cast<short>(header.size()), header.data());
    doc->m_MsgHeadFoot64.SetHead(11, header.data());
    return doc;
}

}  // namespace rendersheet
