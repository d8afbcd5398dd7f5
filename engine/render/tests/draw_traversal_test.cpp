// The traversal, staff and bar lines, brackets and braces, primitives and control rectangles, drawn
// into the recording device.
#include <algorithm>
#include <optional>
#include <variant>

#include "engine/harmony/chord_symbol.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/memory_records.h"
#include "engine/model/text_records.h"
#include "engine/render/drag_objects.h"
#include "engine/render/tests/render_fixture.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"

namespace {

using platform::gdi::RecordedCall;
using render_test::addSymbol;
using render_test::RenderFixture;

class Traversal : public RenderFixture {
protected:
    void open(int dpi = 96, int printing = 0) {
        dc_ = recorder(dpi, printing ? DT_RASPRINTER : DT_RASDISPLAY);
        ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), printing, 0), 1);
        log_->clear();
    }
    void close() { view().KvClose(); }

    template <typename ShapeT>
    std::vector<const ShapeT*> shapes() const {
        std::vector<const ShapeT*> out;
        for (const RecordedCall& c : *log_)
            if (c.kind == RecordedCall::Kind::Shape)
                if (const auto* s = std::get_if<ShapeT>(&c.shape)) out.push_back(s);
        return out;
    }
    int texts() const {
        return static_cast<int>(std::count_if(log_->begin(), log_->end(),
                                              [](const RecordedCall& c) { return c.kind == RecordedCall::Kind::Text; }));
    }

    std::unique_ptr<CDC> dc_;
};

TEST_F(Traversal, TitleOnlyOnTheFirstPageWithBlocks) {
    makeScore(1, 8, 1, 4);  // two pages of one block each
    ASSERT_GE(doc_->GetPageNum(), 2);
    doc_->m_MsgText.m_nKind = MsgKind::Rectangle;
    doc_->m_MsgText.m_nParentType = ObjType::PageSymbolParent;
    doc_->m_MsgText.m_nX2 = 200;
    doc_->m_MsgText.m_nY2 = 40;
    CKvCtrlTool::m_fPageLineVisible = 0;
    auto titleRects = [&] {
        int n = 0;
        for (const auto* r : shapes<platform::gdi::RectShape>()) n += r->rect.right - r->rect.left > 150;
        return n;
    };
    open();
    view().KvDrawPage(page(0), CRect(0, 0, 4000, 4000), 0);
    EXPECT_EQ(titleRects(), 1);
    log_->clear();
    view().KvDrawPage(page(1), CRect(0, 0, 4000, 4000), 1);
    EXPECT_EQ(titleRects(), 0);
    close();
}

TEST_F(Traversal, ChordKindsFollowTheChordOption) {
    makeScore(1, 4, 1, 4);
    CKvMeas& meas = *system().GetMeas(0, 0);
    CKvMsg* dynamic = nullptr;
    CKvMsg* chordName = nullptr;
    for (std::uint8_t kind : {MsgKind::ChordNameText, MsgKind::Dynamic, MsgKind::Mark}) {
        CKvMsg* msg = addSymbol(meas, kind, 1, 64);
        if (kind == MsgKind::Dynamic) dynamic = msg;
        if (kind == MsgKind::ChordNameText) chordName = msg;
    }
    auto* chordSymbol = new CChordSymbol;
    chordSymbol->m_nVoice = 1;
    chordSymbol->m_nX = 64;
    meas.AddMsg(chordSymbol, 1);
    chordName->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    struct Case {
        int show;
        int chordText, chordSymbol, dynamic;
    };
    for (const Case c : {Case{1, 1, 1, 1}, Case{0, 0, 0, 1}}) {
        CKvCtrlTool::m_bShowChordSymbol = c.show;
        debug_.clear();
        dynamic->m_wLayoutD = 0xFFFF;
        chordSymbol->m_arrCtrlPoint.clear();  // the chord symbol's drawing rebuilds them
        static_cast<CRect&>(*chordName->m_arrCtrlPoint[0]) = CRect();
        open();
        view().KvDrawBlock(block(0, 0), 0);
        close();
        EXPECT_EQ(chordName->m_arrCtrlPoint[0]->right > 0, c.chordText == 1) << "chord name drawn, show " << c.show;
        EXPECT_EQ(chordSymbol->m_arrCtrlPoint.empty() ? 0 : 1, c.chordSymbol) << "show " << c.show;
        EXPECT_EQ(dynamic->m_wLayoutD != 0xFFFF, c.dynamic == 1) << "dynamic drawn, show " << c.show;
    }
}

TEST_F(Traversal, CurrentVoiceIsDrawnLast) {
    makeScore(1, 4, 1, 4);
    CKvMeas& meas = *system().GetMeas(0, 0);
    system().GetStaff(0)->m_byVisible = 0;
    doc_->m_CtrlTool.word255_ = 0x7F;  // no whole rests in the empty measures
    // Notes told apart by colour: voice 1 black (1, 4), voice 2 (2, 3).
    const COLORREF colours[] = {RGB(0, 0, 1), RGB(0, 0, 2), RGB(0, 0, 3), RGB(0, 0, 4)};
    for (int i = 0; i < 4; ++i)
        addSymbol(meas, MsgKind::Note, i == 1 || i == 2 ? 2 : 1, static_cast<short>(10 + 10 * i))->m_clrColor =
            colours[i];
    auto order = [&] {
        std::string out;
        for (const RecordedCall& c : *log_)
            for (int i = 0; i < 4; ++i)
                if (c.kind == RecordedCall::Kind::Text && c.text.color == colours[i]) out += char('1' + i);
        return out;
    };
    open();
    view().KvDrawBlock(block(0, 0), 0);
    close();
    EXPECT_EQ(order(), "1234");
    doc_->m_CtrlTool.currentVoice_ = 2;
    doc_->m_CtrlTool.voiceColors_[0] = RGB(0, 0, 1);
    log_->clear();
    open();
    view().KvDrawBlock(block(0, 0), 0);
    close();
    EXPECT_EQ(order(), "1123") << "voice 2 after the others (voice 1 in the other-voices colour)";
}

// Lyrics and slide marks hold offsets from their note, whether it stands alone, in a chord or under a beam:
// a lyric is centred half a head right of the note plus its own x, a slide mark stands at its offsets
// from the head.
TEST_F(Traversal, LyricsAndSlideMarksFollowTheirNote) {
    makeScore(1, 4, 1, 4);
    CKvMeas& meas = *system().GetMeas(0, 0);
    system().GetStaff(0)->m_byVisible = 0;
    const std::uint8_t lyricLine[2] = {20, 0};
    meas.SetHead(2, lyricLine);
    const int sp = doc_->m_nLineSpace;
    // Each note is told apart by its colour; all stems rise, so a head is drawn at the note's place.
    auto addNote = [&](short x, int step, int value, COLORREF colour) {
        auto* n = new CKvMsg(&meas, POINT{x, -step * sp / 2}, MsgKind::Note, 1, static_cast<unsigned short>(value),
                             1, colour, -14, 0, 0, 0);
        meas.AddMsg(n, 1);
        return n;
    };
    CKvMsg* alone = addNote(20, 2, 3, RGB(0, 0, 1));
    CKvMsg* first = addNote(80, 3, 4, RGB(0, 0, 2));
    CKvMsg* second = addNote(110, 4, 4, RGB(0, 0, 3));
    ASSERT_NE(meas.BindGroupByBeam(1, first->m_nX, second->m_nX, 1), nullptr);
    CKvMsg* chord = nullptr;
    CKvMsg* member = nullptr;
    for (int step : {2, 6}) {
        auto* n = new CKvMsg(&meas, POINT{170, -step * sp / 2}, MsgKind::Note, 1, 3, 1, RGB(0, 0, 4), -14, 0, 0, 0);
        if (!chord) {
            member = n;
            chord = n->CreateChord();
            meas.AddMsg(chord, 1);
        } else {
            chord->AddMsgToChord(n);
        }
    }
    ASSERT_EQ(first->m_pParent->m_nObjType, ObjType::Symbol) << "the eighths are beam members";

    quorbel::LyricRecord record;
    record.font = static_cast<std::uint16_t>(doc_->m_FontDatas.GetFontNumber("Liberation Sans"));
    record.size = 9;
    record.text = u"la";
    const std::vector<std::uint8_t> head = quorbel::writeLyricRecord(record);
    struct Held {
        CKvMsg* note;
        short offset;
    };
    const Held held[] = {{alone, 0}, {first, -3}, {second, 5}, {member, 2}};
    std::vector<CKvMsg*> lyrics;
    for (const Held& h : held) {
        CKvMsg lyric(static_cast<CKvObject*>(h.note));
        lyric.m_nKind = MsgKind::Text;
        lyric.m_nVoice = 1;
        lyric.m_nX = h.offset;
        lyric.SetHead(static_cast<short>(head.size()), head.data());
        lyrics.push_back(doc_->AddMsg(h.note, &lyric, 1, 0));
        ASSERT_NE(lyrics.back(), nullptr);
        lyrics.back()->m_nX2 = -1;
    }
    std::vector<CKvMsg*> slides;
    for (CKvMsg* note : {alone, member}) {
        CKvMsg slide(static_cast<CKvObject*>(note));
        slide.m_nKind = MsgKind::Slide3;
        slide.m_nVoice = note->m_nVoice;
        slide.m_clrColor = note->m_clrColor + RGB(0, 1, 0);
        ASSERT_EQ(doc_->SetDefaultPosOfSlide(0, note, &slide), 1);
        slide.MakeMsgCtrlPoint();
        slides.push_back(doc_->AddMsg(note, &slide, 1, 1));
        ASSERT_NE(slides.back(), nullptr);
    }

    open();
    view().KvDrawBlock(block(0, 0), 0);
    close();
    // The first glyph of a colour: a note's head, a slide mark's glyph.
    auto glyphAt = [&](COLORREF colour) -> std::optional<CPoint> {
        for (const RecordedCall& c : *log_)
            if (c.kind == RecordedCall::Kind::Text && c.text.color == colour) return CPoint(c.text.origin);
        return std::nullopt;
    };
    const int halfHead = doc_->GetHeadWidth(3) / 2;
    for (std::size_t i = 0; i < std::size(held); ++i) {
        const std::optional<CPoint> note = glyphAt(held[i].note->m_clrColor);
        ASSERT_TRUE(note) << i;
        EXPECT_EQ(lyrics[i]->m_nX2, note->x + halfHead + held[i].offset) << "lyric " << i << " drawn from its note";
    }
    for (CKvMsg* slide : slides) {
        auto* note = static_cast<CKvMsg*>(slide->m_pParent);
        const std::optional<CPoint> head = glyphAt(note->m_clrColor);
        const std::optional<CPoint> mark = glyphAt(slide->m_clrColor);
        ASSERT_TRUE(head && mark);
        EXPECT_EQ(*mark, CPoint(head->x + slide->m_nX, head->y + slide->m_nY)) << "slide of note at " << note->m_nX;
    }
}

TEST_F(Traversal, KeyChangeAfterTheBlockAddsACourtesyColumn) {
    makeScore(2, 8, 3, 4);
    CKvBlock& b = block(0, 0);
    const int right = b.m_arrMeasX.back();
    open();
    view().KvDrawBlock(b, 0);
    EXPECT_EQ(system().GetMeas(0, 3)->m_rcMeas.right, right) << "no change: full width";
    for (short s = 0; s < 2; ++s) {
        CKvMeas* next = system().GetMeas(s, 4);
        next->m_byKeyType = 1;
        next->m_byKeyCount = 2;
    }
    view().KvDrawBlock(b, 0);
    // W = s + clef gap + 2 x (sharp width + key gap) = 4 + 4 + 2 x (8 + 1) = 26.
    EXPECT_EQ(system().GetMeas(0, 3)->m_rcMeas.right, right - 26);
    EXPECT_EQ(system().GetMeas(1, 3)->m_rcMeas.right, right - 26);
    // The change undone: the last measures get their width back.
    for (short s = 0; s < 2; ++s) system().GetMeas(s, 4)->m_byKeyCount = 0, system().GetMeas(s, 4)->m_byKeyType = 0;
    view().KvDrawBlock(b, 0);
    EXPECT_EQ(system().GetMeas(0, 3)->m_rcMeas.right, right);
    close();
}

// A block's first measure is re-fitted to the header it is drawn with: eight eighths in it stand right of the
// clef, key and time signature without touching each other, with as much room as in the next measure.
TEST_F(Traversal, FirstMeasureOfABlockMakesRoomForItsHeader) {
    struct Case {
        const char* name;
        int keyFrom;  // first measure with seven sharps; -1 none
        short block;  // whose first measure is filled
    };
    const Case cases[] = {
        {"clef", -1, 1},
        {"clef and seven sharps", 0, 1},
        {"clef, seven sharps and time signature", 0, 0},
        {"a key change at the block's start", 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_ = std::make_unique<CKvDoc>();
        doc_->m_nScoreFontSize = 12;
        view_.reset();
        makeScore(1, 16, 2, 8);
        CKvBlock& b = block(0, c.block);
        const short first = static_cast<short>(b.m_nFirstMeas);
        if (c.keyFrom >= 0)
            for (short m = static_cast<short>(c.keyFrom); m < 16; ++m) {
                system().GetMeas(0, m)->m_byKeyType = 1;
                system().GetMeas(0, m)->m_byKeyCount = 7;
            }
        std::vector<CKvMsg*> notes[2];
        for (short j = 0; j < 2; ++j)
            for (short i = 0; i < 8; ++i) {
                CKvMsg* note = addSymbol(*system().GetMeas(0, first + j), MsgKind::Note, 1, static_cast<short>(32 * i));
                note->m_wType = 4;
                note->m_wStartTime = static_cast<std::uint16_t>(120 * i);
                notes[j].push_back(note);
            }
        open();
        view().KvDrawBlock(b, 0);
        close();
        const auto at = [&](short j, std::size_t i) {
            CKvMeas& m = *system().GetMeas(0, first + j);
            return m.m_nLeftInset + m.MeasXToAbsX(notes[j][i]->m_nX, MsgKind::Note);
        };
        const CKvMeas& m0 = *system().GetMeas(0, first);
        unsigned short left = 0, right = 0;
        notes[0][0]->GetNoteLeftWidth(left, right);
        EXPECT_GE(at(0, 0) - left, m0.m_nLeftInset + m0.m_nHeaderWidth) << "the first note stands clear of the header";
        for (std::size_t i = 1; i < 8; ++i) {
            EXPECT_GE(at(0, i) - at(0, i - 1), right) << "note " << i << " overlaps the one before";
            EXPECT_GE(at(0, i) - at(0, i - 1), at(1, i) - at(1, i - 1) - 1) << "note " << i;
        }
    }
}

TEST_F(Traversal, BlockLaysItsMeasuresOut) {
    makeScore(1, 4, 1, 4);
    CKvBlock& b = block(0, 0);
    system().GetStaff(0)->m_byVisible = 0;  // no signatures: the content starts at the gaps
    system().GetMeas(0, 0)->m_byLeftBar = 2;
    system().GetMeas(0, 3)->m_byRightBar = 3;
    open();
    view().KvDrawBlock(b, 0);
    close();
    const int s = 4;
    for (short j = 0; j < 4; ++j) {
        const CKvMeas& m = *system().GetMeas(0, j);
        const int gap = j == 0 ? s + s : 7;  // signature gap + start-repeat allowance; start gap 7/4 s
        EXPECT_EQ(m.m_nLeftInset, b.m_arrMeasX[static_cast<std::size_t>(j)]) << j;
        EXPECT_EQ(m.m_nHeaderWidth, gap) << j;
        int width = b.m_arrMeasX[static_cast<std::size_t>(j + 1)] - (b.m_arrMeasX[static_cast<std::size_t>(j)] + gap);
        if (j == 3) width -= s;
        EXPECT_EQ(m.m_nRealWidth, width) << j;
        EXPECT_EQ(m.m_nNoteRightMargin, s) << j;
    }
}

// A picture of a measure (a page text the builder kept as ink) stays inside its block when the block's
// measures are laid out wider than the picture's place was taken from.
TEST_F(Traversal, APictureOfAMeasureKeepsInsideItsBlock) {
    makeScore(1, 4, 1, 4);
    CKvBlock& b = block(0, 0);
    system().GetStaff(0)->m_byVisible = 0;
    open();
    view().KvDrawBlock(b, 0);  // lays the measures out
    const int blockLeft = b.m_arrMeasX.front();
    const int blockRight = b.m_arrMeasX[4];
    struct Case {
        const char* name;
        short meas, x, width;
        enum { AtItsPlace, EndsAtTheRightEdge, StartsAtTheLeftEdge } where;
    };
    const Case cases[] = {
        {"inside the block", 3, 0, 20, Case::AtItsPlace},
        {"reaching past the right edge", 3, 250, 60, Case::EndsAtTheRightEdge},
        {"wider than the block", 0, 0, static_cast<short>(blockRight + 100), Case::StartsAtTheLeftEdge},
        {"just inside in the first measure", 0, 128, 10, Case::AtItsPlace},
    };
    for (const Case& c : cases) {
        CKvMeas& meas = *system().GetMeas(0, c.meas);
        auto* picture = new CBitmapMsg;
        BITMAP bm{};
        bm.bmWidth = 8;
        bm.bmHeight = 4;
        picture->InitializeBMP(bm);
        picture->m_nKind = MsgKind::Bitmap;
        picture->m_nX = c.x;
        picture->m_nY = -40;
        picture->m_nX2 = c.width;
        picture->m_nY2 = 10;
        ASSERT_EQ(meas.AddMsg(picture, 1, 1), 1) << c.name;
        log_->clear();
        view().KvDrawBlock(b, 0);
        std::optional<RECT> drawn;
        for (const RecordedCall& call : *log_)
            if (call.kind == RecordedCall::Kind::Blt && call.stretched) drawn = call.dest;
        ASSERT_TRUE(drawn) << c.name;
        // Places in the block, drawn from the block's origin in the view.
        const int place = meas.m_nLeftInset + meas.MeasXToAbsX(c.x, MsgKind::Bitmap);
        const int origin = static_cast<int>(view().originX()) + b.m_rcBlock.left;
        switch (c.where) {
            case Case::AtItsPlace:
                EXPECT_EQ(drawn->left, origin + place) << c.name;
                break;
            case Case::EndsAtTheRightEdge:
                EXPECT_EQ(drawn->right, origin + blockRight) << c.name;
                EXPECT_LT(drawn->left, origin + place) << c.name;
                break;
            case Case::StartsAtTheLeftEdge:
                EXPECT_EQ(drawn->left, origin + blockLeft) << c.name;
                break;
        }
        for (short i = 0; i < meas.GetMsgNum(); ++i)
            if (meas.GetMsg(i) == picture) meas.RemoveMsgAt(i);
    }
    close();
}

// A picture of a measure (a sign or words the builder kept as ink) that meets a chord name of its staff row with
// its middle over the name's is drawn clear over the names it meets. A picture that meets no name, stands lower
// than the name it meets, or lies inside a name's box (ink of the name) keeps its place.
TEST_F(Traversal, APictureOverAChordNameClearsIt) {
    makeScore(1, 4, 1, 4);
    CKvBlock& b = block(0, 0);
    const short s = doc_->m_nLineSpace;
    const short baseline = static_cast<short>(-6 * s);  // of the names: two spaces over the staff's top line
    struct Name {
        short x, y;  // in the measure; y of the baseline
    };
    struct Case {
        const char* name;
        std::vector<Name> names;    // chord symbols in measure 1
        short x, y, width, height;  // the picture in measure 1
        bool moves;
    };
    const Case cases[] = {
        {"its foot in the name's top", {{10, baseline}}, 0, static_cast<short>(baseline - 20), 40, 10, true},
        {"over two names at two heights",
         {{10, baseline}, {50, static_cast<short>(baseline - s)}},
         0,
         static_cast<short>(baseline - 20),
         90,
         10,
         true},
        {"no names", {}, 0, static_cast<short>(baseline - 20), 40, 10, false},
        {"clear over the name", {{10, baseline}}, 0, static_cast<short>(baseline - 40), 40, 10, false},
        {"beside the name, lower than its middle",
         {{10, baseline}},
         0,
         static_cast<short>(baseline - 4),
         40,
         16,
         false},
        {"inside the name's box", {{10, baseline}}, 14, static_cast<short>(baseline - 6), 2, 2, false},
    };
    open();
    view().KvDrawBlock(b, 0);  // lays the measures out
    CKvMeas& meas = *system().GetMeas(0, 1);
    auto drawnPicture = [&] {
        log_->clear();
        view().KvDrawBlock(b, 0);
        std::optional<RECT> drawn;
        for (const RecordedCall& call : *log_)
            if (call.kind == RecordedCall::Kind::Blt && call.stretched) drawn = call.dest;
        return drawn;
    };
    for (const Case& c : cases) {
        auto* picture = new CBitmapMsg;
        BITMAP bm{};
        bm.bmWidth = 8;
        bm.bmHeight = 4;
        picture->InitializeBMP(bm);
        picture->m_nKind = MsgKind::Bitmap;
        picture->m_nX = c.x;
        picture->m_nY = c.y;
        picture->m_nX2 = c.width;
        picture->m_nY2 = c.height;
        ASSERT_EQ(meas.AddMsg(picture, 1, 1), 1) << c.name;
        const std::optional<RECT> own = drawnPicture();
        ASSERT_TRUE(own) << c.name;
        for (const Name& n : c.names) {
            auto* symbol = new CChordSymbol;
            symbol->m_nVoice = 1;
            symbol->m_nX = n.x;
            symbol->m_nY = n.y;
            ASSERT_EQ(meas.AddMsg(symbol, 1), 1) << c.name;
        }
        const std::optional<RECT> drawn = drawnPicture();
        ASSERT_TRUE(drawn) << c.name;
        EXPECT_EQ(drawn->left, own->left) << c.name;
        EXPECT_EQ(drawn->right, own->right) << c.name;
        if (c.moves) {
            EXPECT_LT(drawn->top, own->top) << c.name;
            // The names' text, drawn outside the music font.
            for (const RecordedCall& call : *log_) {
                if (call.kind != RecordedCall::Kind::Text || call.text.font.logFont.faceName() == "TessarinC") continue;
                const int top = call.text.origin.y - call.text.ascent;
                const bool meets = call.text.origin.x < drawn->right &&
                                   call.text.origin.x + call.text.extent.cx > drawn->left && top < drawn->bottom &&
                                   top + call.text.extent.cy > drawn->top;
                EXPECT_FALSE(meets) << c.name << ": the picture meets " << platform::utf16ToUtf8(call.text.text);
            }
        } else {
            EXPECT_EQ(drawn->top, own->top) << c.name;
        }
        while (meas.GetMsgNum() > 0) meas.RemoveMsgAt(0);
    }
    close();
}

// Signs and jump texts over the staff meet chord names where the names are drawn larger than printed: a coda
// sign after its text, a jump text of the text form with its sign after it, and a plain text as a recognised
// page holds one ("D.S. al Coda" read from the page). Each is drawn clear over the names it meets, at its own x.
TEST_F(Traversal, SignsAndJumpTextsOverAChordNameClearIt) {
    makeScore(1, 4, 1, 4);
    CKvBlock& b = block(0, 0);
    const short s = doc_->m_nLineSpace;
    const short baseline = static_cast<short>(-6 * s);  // of the names: two spaces over the staff's top line
    enum class Mark {
        CodaAfterText,  // kind 12 of the plain form: "To Coda", then the coda sign
        JumpText,       // kind 12 of the text form: "D.S. al Coda", then the segno
        PlainText,      // kind 6, as the page builder makes a text it reads
    };
    struct Case {
        const char* name;
        Mark mark;
        bool names;  // a chord name under the mark's left end in measure 1
        short y;     // the mark's y in the measure, from the names' base line (a text: its box's top)
        bool moves;
    };
    const Case cases[] = {
        {"a coda sign and its text, their foot in the name", Mark::CodaAfterText, true, -6, true},
        {"a jump text and its sign, their foot in the name", Mark::JumpText, true, -6, true},
        {"a read text, its foot in the name", Mark::PlainText, true, -20, true},
        {"a coda sign and its text with no names", Mark::CodaAfterText, false, -6, false},
        {"a read text with no names", Mark::PlainText, false, -20, false},
        {"a coda sign and its text clear over the name", Mark::CodaAfterText, true, -40, false},
        {"a jump text clear over the name", Mark::JumpText, true, -40, false},
        {"a read text clear over the name", Mark::PlainText, true, -70, false},
        {"a jump text beside the name, lower than its middle", Mark::JumpText, true, 10, false},
    };
    const std::string words = "D.S. al Coda";
    const std::string sign = platform::utf16ToUtf8(std::u16string(1, musicGlyphChar(tableAt(codeCoda, 2))));
    open();
    view().KvDrawBlock(b, 0);  // lays the measures out
    CKvMeas& meas = *system().GetMeas(0, 1);
    struct Drawn {
        std::string text;
        RECT box;  // from the top of the font to its foot
        int baseline;
        bool music;  // drawn in the music font
    };
    auto drawBlock = [&] {
        log_->clear();
        view().KvDrawBlock(b, 0);
        std::vector<Drawn> out;
        for (const RecordedCall& call : *log_) {
            if (call.kind != RecordedCall::Kind::Text) continue;
            const int top = call.text.origin.y - call.text.ascent;
            out.push_back(
                {platform::utf16ToUtf8(call.text.text),
                 RECT{call.text.origin.x, top, call.text.origin.x + call.text.extent.cx, top + call.text.extent.cy},
                 call.text.origin.y, call.text.font.logFont.faceName() == "TessarinC"});
        }
        return out;
    };
    const auto isMark = [&](const Drawn& d) { return d.text == words || d.text == "To Coda" || d.text == sign; };
    for (const Case& c : cases) {
        CKvMsg* mark = nullptr;
        switch (c.mark) {
            case Mark::CodaAfterText: {
                mark = addSymbol(meas, MsgKind::CodaSegno, 1, 0, static_cast<short>(baseline + c.y));
                const std::string text = "To Coda";
                mark->SetHead(static_cast<short>(text.size()), reinterpret_cast<const std::uint8_t*>(text.data()));
                mark->m_wType = 0;
                mark->m_wValue = 0x0302;  // the text and the coda sign
                break;
            }
            case Mark::JumpText: {
                mark = addSymbol(meas, MsgKind::CodaSegno, 1, 0, static_cast<short>(baseline + c.y));
                std::vector<std::uint8_t> head = {static_cast<std::uint8_t>(doc_->m_FontDatas.GetFontNumber("Times")),
                                                  0, 12, 0, 2};  // italic
                head.insert(head.end(), words.begin(), words.end());
                mark->SetHead(static_cast<short>(head.size()), head.data());
                mark->m_wType = 1;
                mark->m_wStyle = 513;  // the text and the segno after it
                mark->m_wLayoutC = 1;
                mark->m_nX2 = 4;
                break;
            }
            case Mark::PlainText: {
                mark = addSymbol(meas, MsgKind::MultiLineText, 1, 0, static_cast<short>(baseline + c.y));
                const std::vector<std::uint8_t> head =
                    quorbel::makeTextHeadRecord(words.c_str(), doc_->m_FontDatas.GetFontNumber("Times"), 9, 0);
                mark->SetHead(static_cast<short>(head.size()), head.data());
                mark->m_wType = 0;
                mark->m_wStyle = 256;  // a plain text
                break;
            }
        }
        mark->MakeMsgCtrlPoint();
        std::vector<Drawn> own = drawBlock();
        if (c.mark == Mark::PlainText) {
            // The builder keeps the text's measured size as its end offsets: that of its first drawing.
            ASSERT_FALSE(mark->m_arrCtrlPoint.empty()) << c.name;
            mark->m_nX2 = static_cast<short>(mark->m_arrCtrlPoint[0]->Width());
            mark->m_nY2 = static_cast<short>(mark->m_arrCtrlPoint[0]->Height());
            own = drawBlock();
        }
        std::erase_if(own, [&](const Drawn& d) { return !isMark(d); });
        ASSERT_FALSE(own.empty()) << c.name;
        if (c.names) {
            auto* symbol = new CChordSymbol;
            symbol->m_nVoice = 1;
            symbol->m_nX = 10;
            symbol->m_nY = baseline;
            ASSERT_EQ(meas.AddMsg(symbol, 1), 1) << c.name;
        }
        const std::vector<Drawn> all = drawBlock();
        std::vector<Drawn> drawn, names;
        for (const Drawn& d : all) {
            if (isMark(d))
                drawn.push_back(d);
            else if (!d.music)
                names.push_back(d);
        }
        ASSERT_EQ(drawn.size(), own.size()) << c.name;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].text, own[i].text) << c.name;
            EXPECT_EQ(drawn[i].box.left, own[i].box.left) << c.name << ": " << drawn[i].text;
            if (c.moves)
                EXPECT_LT(drawn[i].box.top, own[i].box.top) << c.name << ": " << drawn[i].text;
            else
                EXPECT_EQ(drawn[i].box.top, own[i].box.top) << c.name << ": " << drawn[i].text;
            if (!c.moves) continue;
            // Standing clear: the mark's letters and sign end on their base line, over the top of every name
            // under them.
            for (const Drawn& n : names) {
                const bool under = n.box.left < drawn[i].box.right && n.box.right > drawn[i].box.left;
                EXPECT_FALSE(under && drawn[i].baseline > n.box.top)
                    << c.name << ": " << drawn[i].text << " meets " << n.text;
            }
        }
        while (meas.GetMsgNum() > 0) meas.RemoveMsgAt(0);
    }
    close();
}

TEST_F(Traversal, EmptyMeasuresShowAWholeRestWhenTheOptionSaysSo) {
    makeScore(1, 4, 1, 4);
    system().GetStaff(0)->m_byVisible = 0;
    addSymbol(*system().GetMeas(0, 1), MsgKind::Note, 1, 64);
    addSymbol(*system().GetMeas(0, 2), MsgKind::Dynamic, 1, 64);  // not rhythm: still empty
    const std::u16string rest(1, musicGlyphChar(tableAt(codeRest, 1)));
    auto rests = [&] {
        return std::count_if(log_->begin(), log_->end(), [&](const RecordedCall& c) {
            return c.kind == RecordedCall::Kind::Text && c.text.text == rest;
        });
    };
    open();
    view().KvDrawBlock(block(0, 0), 0);
    EXPECT_EQ(rests(), 3);
    doc_->m_CtrlTool.word255_ = 0x7F;
    log_->clear();
    view().KvDrawBlock(block(0, 0), 0);
    EXPECT_EQ(rests(), 0);
    close();
}

TEST_F(Traversal, DrawingAPageLeavesTheDeviceContextAsItWas) {
    makeScore(2, 8, 3, 4);
    system().GetStaff(0)->m_byJoinBegin = 4 | 1;
    system().GetStaff(1)->m_byJoinEnd = 4 | 1;
    system().GetMeas(0, 1)->m_byRightBar = 2;
    CKvCtrlTool::m_fControlVisible = 1;
    open();
    view().KvSetExpandTimes(150, 150);
    const HFONT font = dc_->GetCurrentFont();
    const HPEN pen = dc_->GetCurrentPen();
    const HBRUSH brush = dc_->GetCurrentBrush();
    const UINT align = dc_->GetTextAlign();
    const COLORREF colour = dc_->GetTextColor();
    const CSize window = dc_->GetWindowExt(), viewport = dc_->GetViewportExt();
    long ox = 0, oy = 0;
    view().KvDrawPage(page(0), CRect(0, 0, 4000, 4000), 0);
    EXPECT_EQ(dc_->GetCurrentFont(), font);
    EXPECT_EQ(dc_->GetCurrentPen(), pen);
    EXPECT_EQ(dc_->GetCurrentBrush(), brush);
    EXPECT_EQ(dc_->GetTextAlign(), align);
    EXPECT_EQ(dc_->GetTextColor(), colour);
    EXPECT_EQ(dc_->GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(dc_->GetWindowExt(), window);
    EXPECT_EQ(dc_->GetViewportExt(), viewport);
    view().KvGetOrgXY(ox, oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    EXPECT_GT(log_->size(), 20u);
    close();
}

TEST_F(Traversal, BlocksOutsideTheClipAreSkipped) {
    makeScore(1, 12, 3, 4);
    open();
    EXPECT_EQ(view().KvDrawPage(page(0), CRect(0, 0, 100, 10), 0), 1);
    EXPECT_EQ(view().KvDrawBlock(block(0, 2), 1), 0);
    EXPECT_EQ(view().KvDrawBlock(block(0, 2), 0), 1);
    CKvBlock empty;
    EXPECT_EQ(view().KvDrawBlock(empty, 0), -1);
    close();
}

TEST_F(Traversal, VirtualDrawBlockLaysOutWithoutShowing) {
    makeScore(1, 4, 1, 4);
    CKvBlock& b = block(0, 0);
    system().GetStaff(0)->m_byVisible = 0;
    for (short j = 0; j < 4; ++j) system().GetMeas(0, j)->m_nHeaderWidth = 0;
    auto screen = recorder();
    const std::size_t before = log_->size();
    EXPECT_EQ(view().VirtualDrawBlock(b, screen.get()), 1);
    for (const RecordedCall& c : *log_) EXPECT_NE(c.device, 0) << c.line;
    EXPECT_GE(log_->size(), before);
    EXPECT_EQ(system().GetMeas(0, 0)->m_nHeaderWidth, 4);
    EXPECT_EQ(system().GetMeas(0, 1)->m_nHeaderWidth, 7);
    EXPECT_EQ(view().doc(), nullptr);
}

// Bar types on the right of a measure at 96 dpi, staff space 4, staff height 16: thin t = 1, thick 2.
struct BarCase {
    std::uint8_t type;
    std::vector<std::pair<int, int>> rects;  // left and right edges (device units) of the bars
    int dots;
};

class BarLines : public Traversal, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarLines, RightBarTypesDrawTheirShapes) {
    const BarCase c = GetParam();
    makeScore(1, 4, 1, 4);
    open();  // the pass lays the rows out; the geometry below stands for a layout
    CKvMeas& meas = *system().GetMeas(0, 0);
    meas.m_byLeftBar = 0;
    meas.m_byRightBar = c.type;
    meas.m_nLeftInset = 0;
    meas.m_nTop = 100;
    view().DrawBarLine(meas, 100, 1, 200);
    close();
    std::vector<std::pair<int, int>> got;
    for (const auto* r : shapes<platform::gdi::RectShape>()) {
        got.emplace_back(r->rect.left, r->rect.right);
        EXPECT_EQ(r->rect.top, 84);
        EXPECT_EQ(r->rect.bottom, 100);
    }
    EXPECT_EQ(got, c.rects);
    EXPECT_EQ(texts(), c.dots);
    // A dashed bar a staff high: dashes of one staff space every space and a half.
    EXPECT_EQ(shapes<platform::gdi::PolylineShape>().size(), c.type == 6 ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, BarLines,
                         ::testing::Values(BarCase{1, {{199, 200}}, 0},
                                           BarCase{2, {{196, 197}, {198, 200}}, 2},
                                           BarCase{3, {{196, 197}, {198, 200}}, 0},
                                           BarCase{4, {{197, 198}, {199, 200}}, 0},
                                           BarCase{5, {}, 0}, BarCase{6, {}, 0}, BarCase{16, {{199, 200}}, 0}));

TEST_F(Traversal, BarLineTopSentinelSuppressesTheBar) {
    makeScore(1, 4, 1, 4);
    CKvMeas& meas = *system().GetMeas(0, 0);
    meas.m_byRightBar = 3;
    open();
    view().setBarTop(-100);
    EXPECT_EQ(view().DrawBarLine(meas, 100, 1, 200), 1);
    EXPECT_TRUE(log_->empty());
    view().setBarTop(-1);
    close();
}

TEST_F(Traversal, StaffLinesArePenLinesOnScreenAndGlyphsOnPaper) {
    open();
    view().Draw5Line(0, 300, 100, 0, 1, 16, 100, 5);
    const auto lines = shapes<platform::gdi::PolylineShape>();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front()->points[0].y, 84);
    EXPECT_EQ(lines.back()->points[0].y, 100);
    EXPECT_EQ(texts(), 0);
    log_->clear();
    view().Draw5Line(0, 3, 100, 0, 4, 16, 100, 1);  // shorter than one dash
    ASSERT_EQ(shapes<platform::gdi::PolylineShape>().size(), 1u);
    EXPECT_EQ(shapes<platform::gdi::PolylineShape>()[0]->points[1].x, 3);
    log_->clear();
    view().Draw5Line(0, 300, 100, 0, 6, 16, 100, 5);
    EXPECT_TRUE(log_->empty());
    close();

    open(600, 1);
    view().Draw5Line(0, 3000, 1000, 0, 1, 16, 100, 5);
    EXPECT_TRUE(shapes<platform::gdi::PolylineShape>().empty());
    // Staff height 104 at 600 dpi: glyph advance 52, steps of 51, the last ending at x2.
    ASSERT_GT(texts(), 50);
    EXPECT_EQ((*log_)[1].text.origin.x, 51);
    const RecordedCall& last = log_->back();
    EXPECT_EQ(last.text.origin.x, 3000 - 51 - 1);
    close();
}

TEST_F(Traversal, BraceOfHeight163FollowsItsTemplate) {
    open();
    view().DrawBrace(500, 100, 263, RGB(0, 0, 0));
    close();
    const auto paths = shapes<platform::gdi::PathShape>();
    ASSERT_EQ(paths.size(), 4u);  // each half filled, then outlined
    EXPECT_TRUE(paths[0]->fill);
    EXPECT_TRUE(paths[1]->stroke);
    const platform::gdi::PathFigure& upper = paths[0]->figures.at(0);
    EXPECT_EQ(upper.start.x, 500);
    EXPECT_EQ(upper.start.y, 100);
    ASSERT_EQ(upper.segments.size(), 2u);
    auto eq = [](POINT p, int x, int y) { return p.x == x && p.y == y; };
    EXPECT_TRUE(eq(upper.segments[0].c1, 500 - 29, 119));
    EXPECT_TRUE(eq(upper.segments[0].c2, 500 + 16, 154));
    EXPECT_TRUE(eq(upper.segments[0].to, 500 - 14, 181));
    EXPECT_TRUE(eq(upper.segments[1].c1, 500 + 12, 164));
    EXPECT_TRUE(eq(upper.segments[1].c2, 500 - 35, 123));
    EXPECT_TRUE(eq(upper.segments[1].to, 500, 100));
    const platform::gdi::PathFigure& lower = paths[2]->figures.at(0);
    EXPECT_TRUE(eq(lower.start, 500 - 14, 181));
    EXPECT_TRUE(eq(lower.segments[0].c1, 500 + 16, 100 + 263 - 154));
    EXPECT_TRUE(eq(lower.segments[0].to, 500, 263));
    EXPECT_EQ(shapes<platform::gdi::PolylineShape>().size(), 0u);
}

struct RoomCase {
    std::uint8_t begin0, member0, end1;
    int expected;  // in terms of w0 = w1 = 8, s = 4: B = 10, S(room) = 20
};

class BraceRoom : public Traversal, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(BraceRoom, GetDispXByBraceMeasuresTheGroups) {
    const RoomCase c = GetParam();
    makeScore(3, 4, 1, 4);
    system().GetStaff(0)->m_byJoinBegin = c.begin0;
    system().GetStaff(0)->m_byJoinMember = c.member0;
    system().GetStaff(1)->m_byJoinEnd = c.end1;
    open();
    EXPECT_EQ(view().GetDispXByBrace(block(0, 0)), c.expected);
    close();
}

INSTANTIATE_TEST_SUITE_P(Groups, BraceRoom,
                         ::testing::Values(RoomCase{0, 0, 0, 0},       // no groups
                                           RoomCase{4, 0, 4, 20},      // brace alone: S, not s/2
                                           RoomCase{2, 0, 2, 10},      // bracket alone: B
                                           RoomCase{0, 2, 2, 10},      // opened by membership
                                           RoomCase{8, 0, 8, 20}));    // secondary bracket

TEST_F(Traversal, BraceGroupIsDrawnHalfASpaceLeftOfTheFirstColumn) {
    makeScore(2, 4, 1, 4);
    system().GetStaff(0)->m_byJoinBegin = 4;
    system().GetStaff(1)->m_byJoinMember = 4;  // ends at the block's last staff without an end bit
    CKvBlock& b = block(0, 0);
    open();
    view().KvSetOrgXY(0, 0);
    view().DrawConnect(b, 1);
    close();
    const auto paths = shapes<platform::gdi::PathShape>();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0]->figures[0].start.x, b.m_arrMeasX[0] - 2);
    EXPECT_EQ(paths[0]->figures[0].start.y, b.rowY(0) - 16);
    EXPECT_EQ(paths[2]->figures[0].segments[0].to.y, b.rowY(1));
}

TEST_F(Traversal, BracketShorterThanAStaffUsesASmallerFont) {
    open();
    view().DrawBracket(100, 200, 208, 0);
    ASSERT_GE(texts(), 3);
    for (const RecordedCall& c : *log_)
        if (c.kind == RecordedCall::Kind::Text) {
            EXPECT_EQ(c.text.font.logFont.lfHeight, -(16 * 50 / 100));
        }
    close();
}

TEST_F(Traversal, PrimitivesHandleTheirEdgeCases) {
    makeScore(1, 4, 1, 4);
    open();
    view().DrawThickDash(10, 10, 10, 10, 0, 2);
    EXPECT_TRUE(log_->empty()) << "equal points draw nothing";
    view().DrawThickDash(0, 10, 4, 10, 0, 2);  // exactly one dash
    EXPECT_EQ(shapes<platform::gdi::PolylineShape>().size(), 1u);
    log_->clear();
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN old = dc_->SelectObject(red.handle());
    view().DrawRectangle(10, 0, 10, 50);  // no width: a black line whatever the pen
    ASSERT_EQ(shapes<platform::gdi::PolylineShape>().size(), 1u);
    EXPECT_EQ(log_->back().paint.pen.color, RGB(0, 0, 0));
    dc_->SelectObject(old);
    log_->clear();
    view().DrawArc(0, 0, 0, 10, 0, 0, 0, 10);
    EXPECT_TRUE(log_->empty());
    view().DrawArc(0, 5, 10, 5, 0, 5, 10, 5);
    EXPECT_EQ(shapes<platform::gdi::PolylineShape>().size(), 1u);

    // A step shape with both ends at one height: a tick up at the start, a tick down at the end.
    log_->clear();
    CKvMsg* n = addSymbol(*system().GetMeas(0, 0), MsgKind::ShapeN, 1, 0, 0);
    n->m_nParentType = ObjType::PageSymbolParent;
    n->m_nX = 10;
    n->m_nY = 50;
    n->m_nX2 = 40;
    n->m_nY2 = 0;
    EXPECT_EQ(view().DrawN(*n), 1);
    const auto poly = shapes<platform::gdi::PolylineShape>();
    ASSERT_EQ(poly.size(), 1u);
    ASSERT_EQ(poly[0]->points.size(), 4u);
    EXPECT_EQ(poly[0]->points[0].y, 46);
    EXPECT_EQ(poly[0]->points[3].y, 54);
    close();
}

TEST_F(Traversal, RectangleOnAPageKeepsItsVerticalValuesUnscaled) {
    makeScore(1, 4, 1, 4);
    CKvMsg* rect = addSymbol(*system().GetMeas(0, 0), MsgKind::Rectangle, 1, 0, 0);
    CKvMsg* round = addSymbol(*system().GetMeas(0, 0), MsgKind::RoundRect, 1, 0, 0);
    for (CKvMsg* m : {rect, round}) {
        m->m_nParentType = ObjType::PageSymbolParent;
        m->m_nX = 0;
        m->m_nY = 40;
        m->m_nX2 = 40;
        m->m_nY2 = 20;
        m->m_wSize = 8;  // half size
    }
    open();
    EXPECT_EQ(view().DrawRectangle(*rect), 1);
    EXPECT_EQ(view().DrawRoundRectangle(*round), 1);
    close();
    EXPECT_EQ(rect->m_rcDraw.top, 40);
    EXPECT_EQ(rect->m_rcDraw.bottom, 60);
    EXPECT_EQ(round->m_rcDraw.top, 20);
    EXPECT_EQ(round->m_rcDraw.bottom, 30);
}

TEST_F(Traversal, ControlRectanglesOnlyOnScreenForTheShownKinds) {
    makeScore(1, 4, 1, 4);
    open();  // the pass lays the rows out; the geometry below stands for a layout
    CKvMsg* tie = addSymbol(*system().GetMeas(0, 0), MsgKind::Tie, 1, 0, 0);
    CKvMsg* rest = addSymbol(*system().GetMeas(0, 0), MsgKind::Rest, 1, 0, 0);
    for (CKvMsg* m : {tie, rest}) {
        m->m_arrCtrlPoint.clear();
        for (int i = 0; i < 4; ++i) {
            auto p = std::make_unique<CKvCtrlPoint>(RECT{i * 10, 0, i * 10 + 4, 4});
            m->m_arrCtrlPoint.push_back(std::move(p));
        }
        m->m_nCtrlNum = 4;
    }
    tie->m_wStyle = 3;  // the second piece: points 2 and 3
    CKvCtrlTool::m_fControlVisible = 1;
    view().DrawCtrlRectOfMsg(rest, 0, 0);
    EXPECT_TRUE(log_->empty());
    view().DrawCtrlRectOfMsg(tie, 0, 0);
    const auto poly = shapes<platform::gdi::PolylineShape>();
    ASSERT_EQ(poly.size(), 8u);  // two outlines of four lines
    EXPECT_EQ(poly[0]->points[0].x, 20);
    EXPECT_EQ(poly[4]->points[0].x, 30);
    EXPECT_EQ(log_->front().paint.pen.color, RGB(0, 0, 255));
    close();
    CKvCtrlTool::m_fControlVisible = 0;
    open();
    view().DrawCtrlRectOfMsg(tie, 0, 0);
    EXPECT_TRUE(log_->empty());
    close();
}

}  // namespace

namespace {

TEST_F(Traversal, CalcMaxKeyCarriesTheWidestKeyAndItsCancellation) {
    makeScore(2, 4, 1, 4);
    system().GetMeas(1, 0)->m_byKeyType = 1;
    system().GetMeas(1, 0)->m_byKeyCount = 3;
    system().GetMeas(0, 0)->m_byKeyType = 1;
    system().GetMeas(0, 0)->m_byKeyCount = 1;
    open();
    view().CalcMaxKey(block(0, 0));
    close();
    struct Expect {
        int count, width;
    };
    const Expect expected[4] = {{3, 8}, {3, 8}, {0, 0}, {0, 0}};  // column 1 cancels with naturals
    for (short j = 0; j < 4; ++j)
        for (short s = 0; s < 2; ++s) {
            EXPECT_EQ(system().GetMeas(s, j)->m_byKeyLayout1, expected[j].count) << j << "/" << s;
            EXPECT_EQ(system().GetMeas(s, j)->m_byKeyLayout2, expected[j].width) << j << "/" << s;
        }
}

}  // namespace

namespace {

TEST_F(Traversal, BarLineOfASmallStaffUsesItsScaledSpace) {
    makeScore(1, 4, 1, 4);
    open();  // the pass lays the rows out; the geometry below stands for a layout
    system().GetStaff(0)->m_wValue = 75;  // scaled space 3
    CKvMeas& meas = *system().GetMeas(0, 0);
    meas.m_byLeftBar = 0;
    meas.m_byRightBar = 3;
    meas.m_nLeftInset = 0;
    meas.m_nTop = 100;
    view().DrawBarLine(meas, 100, 1, 200);  // the staff's size overrides the argument
    close();
    std::vector<RECT> got;
    for (const auto* r : shapes<platform::gdi::RectShape>()) got.push_back(r->rect);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].left, 197);  // thin line one scaled space before the bar
    EXPECT_EQ(got[1].left, 199);  // thick line: half of the scaled space, truncated
    EXPECT_EQ(got[0].top, 100 - 12);  // four scaled spaces high
}

}  // namespace

namespace {

// Page and block rectangles come from files: values at the bound are drawn (scaled, zoomed, at print
// resolution) without overflow; values beyond it are refused when the score is read.
TEST_F(Traversal, ExtremeRectanglesAreDrawnOrRefused) {
    const std::int32_t at = static_cast<std::int32_t>(kMaxStoredCoordinate);
    const struct {
        const char* name;
        CRect block;
        CRect page;
        bool loads;
    } cases[] = {
        {"block at the bound", CRect(-at, -at, at, at), CRect(0, 0, 1000, 1500), true},
        {"page at the bound", CRect(0, 0, 100, 100), CRect(-at, -at, at, at), true},
        {"block beyond", CRect(0, 0, INT32_MAX, INT32_MAX), CRect(0, 0, 1000, 1500), false},
        {"block left at the minimum", CRect(INT32_MIN, 0, 10, 10), CRect(0, 0, 1000, 1500), false},
        {"page beyond", CRect(0, 0, 100, 100), CRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), false},
    };
    for (const auto& c : cases) {
        doc_ = std::make_unique<CKvDoc>();
        makeScore(2, 4, 1, 4);
        block(0, 0).m_rcBlock = c.block;
        page(0).m_rcPage = c.page;
        platform::ByteWriter out;
        ASSERT_EQ(doc_->Save(out), 1) << c.name;
        auto loaded = std::make_unique<CKvDoc>();
        loaded->askRebuildPages_ = [] { return false; };
        platform::ByteReader in(out.buffer());
        ASSERT_EQ(loaded->Load(in, 3, 0) == 1, c.loads) << c.name;
        if (!c.loads) continue;
        doc_ = std::move(loaded);
        for (const int dpi : {96, 600}) {
            for (const int printing : {0, 1}) {
                open(dpi, printing);
                EXPECT_EQ(view().KvDrawPage(page(0), CRect(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2), 0), 1)
                    << c.name;
                close();
            }
        }
    }
    // The rectangle primitive itself scales in 64 bits.
    makeScore(1, 4, 1, 4);
    open();
    EXPECT_EQ(view().DrawRectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 1);
    close();
}

}  // namespace
