// Documents for the engine stream tests, the fuzz seeds and the benchmark: a score that holds every kind of
// content the stream carries, and its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/tests/old_chord_names.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/picture_msg.h"
#include "platform/core/byte_stream.h"

namespace stream_fixture {

inline constexpr std::int16_t kCurrentVersion = 8246;

// Geometry of the fixtures: line spacing 20, pages 1000 x 1500, nBlocks blocks of nMeas measures a page.
inline void setGeometry(CKvDoc& doc, int blocksPerPage, int measPerBlock) {
    doc.m_nLineSpace = 20;
    CKvFileInfo& info = *doc.m_pFileInfo;
    info.blocksPerPage_ = static_cast<std::uint16_t>(blocksPerPage);
    info.measPerBlock_ = static_cast<std::uint16_t>(measPerBlock);
    info.leftMargin_ = 0;
    info.topMargin_ = 0;
    info.usableWidth_ = 1000;
    info.usableHeight_ = 1500;
    info.firstLength_ = 50;
    info.secondLength_ = 0;
    info.staffDistance_ = 3;
    info.blockDistance_ = 4;
}

inline CKvMsg* addSymbol(CKvMeas& meas, std::uint8_t kind, short x, short y = 0, std::uint16_t type = 2) {
    auto* msg = new CKvMsg(&meas);
    msg->m_nKind = kind;
    msg->m_wType = type;
    msg->m_nVoice = 1;
    msg->m_nX = x;
    msg->m_nY = y;
    meas.AddMsg(msg, 1);
    return msg;
}

inline CKvMsg* addNote(CKvMeas& meas, short x, short y, std::uint8_t key) {
    CKvMsg* note = addSymbol(meas, MsgKind::Note, x, y);
    const std::uint8_t head[kNoteHeadBytes] = {key, 100, 0, 1, 240, 0, 0, 0, 0, 0, 0, 0};
    note->SetHead(static_cast<short>(kNoteHeadBytes), head);
    return note;
}

// A symbol owned by parent (a note, chord or beam group).
inline CKvMsg* addChild(CKvMsg& parent, std::uint8_t kind, short x, short y) {
    auto* msg = new CKvMsg(&parent);
    msg->m_nKind = kind;
    msg->m_nVoice = 1;
    msg->m_nX = x;
    msg->m_nY = y;
    if (kind == MsgKind::Note) {  // notes always carry their 12-byte MIDI head
        const std::uint8_t head[kNoteHeadBytes] = {64, 90, 0, 1};
        msg->SetHead(static_cast<short>(kNoteHeadBytes), head);
    }
    parent.CKvObject::AddMsg(msg, 1, 1);
    return msg;
}

// A tie or slur owned by its start note and referenced by its end note.
inline CKvMsg* bind(CKvMsg& start, CKvMsg& end, std::uint8_t kind) {
    CKvMsg* curve = addChild(start, kind, start.m_nX, start.m_nY);
    curve->m_dwLinkID = start.m_dwMsgID;
    curve->m_nStem = static_cast<std::int32_t>(end.m_dwMsgID);
    end.m_arrHandle.push_back(tagKvHANDLE{curve->m_dwMsgID, 0});
    start.m_wFlags |= MsgFlag::TieStart;
    end.m_wFlags |= MsgFlag::TieEnd;
    return curve;
}

// A chord symbol under parent (a measure or a note).
inline CChordSymbol* addChordSymbol(CKvObject& parent, short x, short y) {
    auto* chord = new CChordSymbol;
    chord->Initialize(parent.m_pSystem, ObjType::Symbol);
    chord->m_pParent = &parent;
    chord->m_nParentType = parent.m_nObjType;
    chord->m_nVoice = 1;
    chord->m_nX = x;
    chord->m_nY = y;
    if (auto* meas = dynamic_cast<CKvMeas*>(&parent))
        meas->AddMsg(chord, 1);
    else
        parent.AddMsg(chord, 1, 1);
    return chord;
}

// Chord symbols in meas: Am7(9,11)/G with a guitar diagram shown, Bbmaj7 with a ukulele diagram and its
// name hidden, a plain C with an accompaniment pattern; and F/C under a note, both flags off.
inline void addChordSymbols(CKvMeas& meas) {
    CChordSymbol* am = addChordSymbol(meas, 20, -60);
    am->m_nRootNo = 13;
    am->m_nBassNo = 11;
    am->m_Surfix.SetRealName("m7~(9,11)");
    am->m_Surfix.InfoFromString("34343");
    am->m_bShowFret = 1;
    am->m_FretBoard.m_nY = -40;
    am->m_FretBoard.m_FretInfo.m_byString = {kFretNotPlayed, kFretOpen, 2, kFretOpen, 1, kFretOpen};
    am->m_FretBoard.m_FretInfo.m_byBarre[1] = {2, 4};
    am->m_FretBoard.m_FretInfo.m_nBaseFret = 4;
    am->SetColor(RGB(0, 0, 200));

    CChordSymbol* bb = addChordSymbol(meas, 120, -60);
    bb->m_nRootNo = 15;
    bb->m_Surfix.SetRealName("maj7");
    bb->m_Surfix.InfoFromString("434");
    bb->m_bShowName = 0;
    bb->m_bShowFret = 1;
    bb->m_FretBoard.m_wType = kFretUkulele;
    bb->m_FretBoard.m_FretUkuleleInfo.m_byString = {3, 2, 1, 1};
    bb->m_FretBoard.m_FretUkuleleInfo.m_byBarre[0] = {2, 3};
    bb->m_FretBoard.m_nGlyphSize = 300;

    CChordSymbol* c = addChordSymbol(meas, 200, -60);
    c->m_Surfix.SetRealName("(major)");
    c->m_Surfix.InfoFromString("43");
    c->m_pRhythm = std::make_unique<CRhythm>();
    CRhythm& pattern = *c->m_pRhythm;
    pattern.m_strGroupName = "Pop/Rock";
    pattern.m_RhythmInfo = {"8 Beat", "Pop\\8beat.kvc"};
    pattern.m_nY = 30;
    pattern.m_RtmData.m_bLoaded = 1;
    pattern.m_RtmData.m_nMeasNum = 1;
    pattern.m_RtmData.m_nMeasLength = 1920;
    pattern.m_RtmData.m_arrEvents = {{0, 0, 0, 0x0000C0, 0, 0, 0}, {36, 100, 0, 256, 0, 64, 0},
                                     {48, 90, 1, 256, 512, 64, 0}};
    pattern.m_RtmData.m_arrStaffInfo = {{127, 0, 0, 33, 0}, {100, 1, 0, 1, -12}};

    CKvMsg* note = addNote(meas, 160, 30, 65);
    CChordSymbol* f = addChordSymbol(*note, 0, -70);
    f->m_nRootNo = 7;
    f->m_nBassNo = 1;
    f->m_bShowName = 0;
}

inline platform::image::Image sampleImage(int width, int height) {
    platform::image::Image image = platform::image::makeImage(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u) & 0xFFFFFFu);
    return image;
}

inline CKvImageMsg* newPicture(int x, int y, int width, int height) {
    auto* picture = new CKvImageMsg;
    picture->setImage(sampleImage(width, height), platform::image::ImageType::Png);
    picture->x_ = x;
    picture->y_ = y;
    picture->width_ = width;
    picture->height_ = height;
    picture->ChangeImageSetting(20, -10);
    picture->value60_ = 0x12345678;
    return picture;
}

// Two staves (named), eight measures on two pages of two blocks of two measures, notes with heads, a chord,
// a beam group, ties and slurs, a lyric, a bitmap symbol, chord symbols, one symbol of most other kinds, an
// ossia staff with an ossia block, page symbols, pictures on both lists of both pages and a document picture.
inline void buildRichScore(CKvDoc& doc) {
    stream_fixture::setGeometry(doc, 2, 2);
    doc.CreateDocument(2, 8, 1, 4, 4);
    doc.m_nLoadVersion = kCurrentVersion;
    CKvSystem& system = *doc.mainSystem();
    system.GetStaff(0)->SetStaffNameToMsg("Violin", "Vn.", "", "", 0, 0);
    system.GetStaff(1)->SetStaffNameToMsg("Cello", "Vc.", "", "", 0, 0);
    system.GetStaff(1)->m_wValue = 80;

    CKvMeas& m0 = *system.GetMeas(0, 0);
    CKvMsg* n1 = addNote(m0, 10, 40, 60);
    CKvMsg* n2 = addNote(m0, 70, 40, 60);
    bind(*n1, *n2, MsgKind::Tie);
    CKvMsg* lyric = addChild(*n1, MsgKind::Text, 0, 60);
    const std::uint8_t syllable[] = {0, 0, 'l', 'a', 0};
    lyric->SetHead(sizeof syllable, syllable);

    CKvMsg* chord = addSymbol(m0, MsgKind::Chord, 130, 30);
    CKvMsg* c1 = addChild(*chord, MsgKind::Note, 130, 30);
    CKvMsg* c2 = addChild(*chord, MsgKind::Note, 130, 50);
    c1->m_wFlags |= MsgFlag::InChord;
    c2->m_wFlags |= MsgFlag::InChord;
    CKvMsg* beam = addSymbol(m0, MsgKind::Beam, 190, 20);
    CKvMsg* b1 = addChild(*beam, MsgKind::Note, 190, 20);
    CKvMsg* b2 = addChild(*beam, MsgKind::Note, 220, 20);
    bind(*b1, *b2, MsgKind::Slur);

    CKvMeas& m1 = *system.GetMeas(0, 1);
    short x = 5;
    for (std::uint8_t kind : {MsgKind::Rest, MsgKind::Metronome, MsgKind::Mark, MsgKind::CodaSegno, MsgKind::OctaveLine,
                              MsgKind::Hairpin, MsgKind::KeySignature, MsgKind::Line, MsgKind::Dynamic, MsgKind::Clef,
                              MsgKind::TrillLine, MsgKind::Ellipse, MsgKind::Rectangle, MsgKind::FontSymbol,
                              MsgKind::Breath, MsgKind::MeasRepeat, MsgKind::MidiShort, MsgKind::CurvedLine,
                              MsgKind::CustomSymbol, MsgKind::FourPointShape}) {
        CKvMsg* msg = addSymbol(m1, kind, x, static_cast<short>(x / 2), 1);
        msg->m_clrColor = RGB(x, 0, 0);
        msg->m_byMark1 = 3;
        x = static_cast<short>(x + 11);
    }
    auto* bitmap = new CBitmapMsg;
    static const std::uint8_t rows[12] = {0xA5, 0x5A, 0xFF, 0x00, 0x0F, 0xF0, 0x12, 0x34, 0x80, 0x01, 0x55, 0xAA};
    BITMAP bm;
    bm.bmWidth = 17;
    bm.bmHeight = 3;
    bm.bmBits = const_cast<std::uint8_t*>(rows);
    bitmap->InitializeBMP(bm);
    bitmap->m_nX = 240;
    bitmap->m_nX2 = 34;
    bitmap->m_nY2 = 6;
    bitmap->m_nVoice = 1;
    bitmap->Initialize(&system, ObjType::Symbol);
    bitmap->m_pParent = &m1;
    bitmap->m_nParentType = ObjType::Measure;
    m1.AddMsg(bitmap, 1);

    addChordSymbols(*system.GetMeas(0, 2));

    CKvMeas& low = *system.GetMeas(1, 3);
    CKvMsg* l1 = addNote(low, 20, 10, 48);
    CKvMsg* l2 = addNote(low, 120, 10, 48);
    bind(*l1, *l2, MsgKind::Tie);
    system.GetMeas(1, 5)->m_nBeats = 3;
    system.GetMeas(1, 5)->CalcWholeCount();
    system.GetMeas(0, 7)->m_nTempo = 96;

    // An ossia staff over measure 0 in an ossia block on page 0.
    system.InsertOssiaStaff(system.GetStaff(0), 0, 1, StaffCode::Ordinary, 5, 100);
    system.GetOssiaStaff(0)->SetStaffNameToMsg("Ossia", "", "", "", 0, 0);
    CKvPage& page0 = *doc.GetPage(0);
    auto* ossiaBlock = new CKvBlock;
    ossiaBlock->m_pPage = &page0;
    ossiaBlock->m_pSystem = &system;
    ossiaBlock->m_nBlockType = CKvBlock::kOssiaBlock;
    ossiaBlock->m_rcBlock.SetRect(100, 10, 400, 60);
    ossiaBlock->AddStaff(system.GetOssiaStaff(0));
    ossiaBlock->AddMeas(1);
    page0.AddOssiaBlock(ossiaBlock);
    addNote(*system.GetOssiaStaff(0)->GetMeas(0), 30, 20, 64);

    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage& page = *doc.GetPage(p);
        auto* text = new CKvMsg;
        text->m_nKind = MsgKind::MultiLineText;
        text->m_nX = static_cast<std::int16_t>(100 + p);
        text->m_nY2 = 40;
        const std::uint8_t runs[] = {2, 1, 0, 6, 5, 0, 'T', 'i', 't', 'l', 'e'};
        text->SetHead(sizeof runs, runs);
        page.AddMsg(text);
        page.AddImageMsg(newPicture(10 * p, 20, 5, 4), 1);
        page.AddImageMsg(newPicture(30, 40 + p, 3, 2), 0);
    }
    const std::uint8_t header[] = {6, 4, 0, 'H', 'e', 'a', 'd'};
    doc.m_MsgHeadFoot63.SetHead(sizeof header, header);
    doc.m_MsgHeadFoot64.m_nY = 1400;
    doc.m_pDocImage = newPicture(0, 0, 6, 6);
}

// A one-page score with chord symbols only (small enough for a truncation sweep at every length).
inline void buildChordScore(CKvDoc& doc) {
    stream_fixture::setGeometry(doc, 4, 2);
    doc.CreateDocument(1, 1, 1, 4, 4);
    doc.m_nLoadVersion = kCurrentVersion;
    doc.mainSystem()->GetStaff(0)->SetStaffNameToMsg("Guitar", "", "", "", 0, 0);
    addChordSymbols(*doc.mainSystem()->GetMeas(0, 0));
}

// A score whose first measure holds the chord names of an older document: each kind-23 name of the shared
// fixture, and a kind-22 fret data symbol whose head starts with the whole name.
inline void buildOldChordNameScore(CKvDoc& doc) {
    stream_fixture::setGeometry(doc, 4, 2);
    doc.CreateDocument(1, 1, 1, 4, 4);
    doc.m_nLoadVersion = kCurrentVersion;
    CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 0);
    short x = 10;
    for (const auto& name : old_chord_names::kind23Names()) {
        CKvMsg* msg = addSymbol(meas, MsgKind::ChordNameText, x);
        old_chord_names::fill(*msg, name);
        x = static_cast<short>(x + 20);
    }
    CKvMsg* fret = addSymbol(meas, MsgKind::FretData, x, 0, 0);
    const std::uint8_t head[] = {'D', '7', '/', 'F', '#', 1, 2, 4, 8, 0, 0, 0, 0};
    fret->SetHead(sizeof head, head);
    fret->m_dwLinkID = 5;
}

// A one-page score with a few notes and a tie (small enough for a truncation sweep at every length).
inline void buildSmallScore(CKvDoc& doc) {
    stream_fixture::setGeometry(doc, 4, 2);
    doc.CreateDocument(1, 2, 1, 3, 4);
    doc.m_nLoadVersion = kCurrentVersion;
    CKvSystem& system = *doc.mainSystem();
    system.GetStaff(0)->SetStaffNameToMsg("Flute", "", "", "", 0, 0);
    CKvMeas& m0 = *system.GetMeas(0, 0);
    CKvMsg* n1 = addNote(m0, 10, 40, 72);
    CKvMsg* n2 = addNote(m0, 90, 40, 72);
    bind(*n1, *n2, MsgKind::Tie);
    addSymbol(m0, MsgKind::Dynamic, 50, 80, 3);
    doc.GetPage(0)->AddImageMsg(newPicture(5, 5, 2, 2), 1);
}

inline std::vector<std::uint8_t> save(CKvDoc& doc) {
    platform::ByteWriter out;
    if (doc.Save(out) != 1) return {};
    return out.take();
}

// Loads bytes into a fresh document of that version; null when Load fails.
inline std::unique_ptr<CKvDoc> load(const std::vector<std::uint8_t>& bytes, std::int16_t version = kCurrentVersion,
                                    unsigned long ticks = 0) {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_nLoadVersion = version;
    doc->askRebuildPages_ = [] { return false; };
    platform::ByteReader in(bytes);
    if (doc->Load(in, 3, ticks) != 1) return nullptr;
    return doc;
}

}  // namespace stream_fixture
