// Notes, heads, chords, stems, flags, marks, numbered notation, clefs, key and time signatures, drawn into
// the recording device.
#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "engine/model/kv_ctrl_tool.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view_options.h"
#include "engine/render/tests/render_fixture.h"

namespace {

using platform::gdi::RecordedCall;
using render_test::DcState;
using render_test::RenderFixture;
using render_test::stateOf;

// One drawn text: its characters (music glyphs as their codes) and its recorded origin.
struct DrawnInColour {
    std::string text;
    int x = 0;
    int y = 0;
    COLORREF colour = 0;
};

std::string glyphText(std::uint8_t code) { return std::string(1, static_cast<char>(code)); }

class Notes : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        makeScore(1, 4, 1, 4);
        system().GetStaff(0)->m_byVisible = 0;
    }
    void open(int printing = 0) {
        dc_ = recorder(96, printing ? DT_RASPRINTER : DT_RASDISPLAY);
        ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), printing, 0), 1);
        log_->clear();
        view().KvSetOrgXY(0, kBottom);
    }
    void close() { view().KvClose(); }
    CKvMeas& meas(short i = 0) { return *system().GetMeas(0, i); }

    // A note of the measure, `step` half spaces above the bottom line.
    CKvMsg& note(int step, int value, int stem, short x = 64, short i = 0) {
        auto* n = new CKvMsg(&meas(i), POINT{x, -step * doc_->m_nLineSpace / 2}, MsgKind::Note, 1,
                             static_cast<unsigned short>(value), 1, 0, stem, 0, 0, 0);
        const std::uint8_t head[12] = {64, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        n->SetHead(12, head);
        meas(i).AddMsg(n, 1);
        return *n;
    }

    // Texts drawn, music glyphs given by their codes.
    std::vector<DrawnInColour> drawn() const {
        std::vector<DrawnInColour> out;
        for (const RecordedCall& c : *log_) {
            if (c.kind != RecordedCall::Kind::Text) continue;
            DrawnInColour d;
            for (char16_t ch : c.text.text) {
                if (ch >= 0x100 && ch < 0x200) d.text += static_cast<char>(ch - 0x100);
                else d.text += static_cast<char>(ch);
            }
            d.x = c.text.origin.x;
            d.y = c.text.origin.y;
            d.colour = c.text.color;
            out.push_back(d);
        }
        return out;
    }
    std::vector<DrawnInColour> drawnOf(std::uint8_t code) const {
        std::vector<DrawnInColour> out;
        for (const DrawnInColour& d : drawn())
            if (d.text == glyphText(code)) out.push_back(d);
        return out;
    }
    void dump() const {
        for (const std::string& l : lines()) std::printf("%s\n", l.c_str());
    }

    static constexpr int kBottom = 100;
    std::unique_ptr<CDC> dc_;
};

// Stems: a rising stem ends 3.5 spaces above the head at its right edge, a hanging one at its left edge;
// the ledger line stands a third of a space past the head on both sides.
TEST_F(Notes, StemsAndLedgersOfAQuarter) {
    CKvMsg& up = note(-2, 3, -14, 64);
    CKvMsg& down = note(12, 3, 14, 128);
    open();
    view().DrawNote(up, 1, 0, 1, 0, 0);
    view().DrawNote(down, 1, 0, 1, 0, 0);
    const auto heads = drawnOf(tableAt(codeStdHead, 3));
    ASSERT_EQ(heads.size(), 2u);
    const auto rects = [&] {
        std::vector<RECT> out;
        for (const RecordedCall& c : *log_)
            if (const auto* f = std::get_if<platform::gdi::FillRectShape>(&c.shape)) out.push_back(f->rect);
        return out;
    }();
    std::vector<RECT> stems, ledgers;
    for (const RECT& r : rects) (r.bottom - r.top > r.right - r.left ? stems : ledgers).push_back(r);
    ASSERT_EQ(stems.size(), 2u);
    const int hw = 8;  // every glyph of the test font is half its height wide
    // Up: at the head's right edge, from the head 14 up.
    EXPECT_EQ(stems[0].right, heads[0].x + hw);
    EXPECT_EQ(stems[0].bottom - stems[0].top, 14);
    EXPECT_EQ(stems[0].bottom, kBottom + 4);
    // Down: at the head's left edge, from the head 14 down.
    EXPECT_EQ(stems[1].left, heads[1].x);
    EXPECT_EQ(stems[1].top, kBottom - 24);
    EXPECT_EQ(stems[1].bottom - stems[1].top, 14);
    // Ledgers on screen: one below the staff (C4), two above (A5, C6), a pixel high, a third of a space
    // (1 unit) past the head on both sides.
    ASSERT_EQ(ledgers.size(), 3u);
    EXPECT_EQ(ledgers[0].top, kBottom + 4);
    EXPECT_EQ(ledgers[0].bottom - ledgers[0].top, 1);
    EXPECT_EQ(ledgers[0].left, heads[0].x - 1);
    EXPECT_EQ(ledgers[0].right, heads[0].x + hw + 1);
    EXPECT_EQ(ledgers[1].top, kBottom - 20);
    EXPECT_EQ(ledgers[2].top, kBottom - 24);
    close();
    // On paper each ledger is two glyphs side by side.
    open(1);
    view().DrawNote(up, 1, 0, 1, 0, 0);
    const auto pair = drawnOf(codeShortLine);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].y, kBottom + 4);
    EXPECT_EQ(pair[0].x, heads[0].x - 1);
    EXPECT_EQ(pair[1].x + hw, heads[0].x + hw + 1);
    EXPECT_EQ(up.m_wLayoutA, static_cast<std::uint16_t>(-14)) << "drawn stem length";
    close();
}

TEST_F(Notes, ValuesHeadsFlagsAndDrawnStemLengths) {
    struct Case {
        int value;
        int stem;
        std::uint8_t head;
        std::uint8_t flag;  // 0: none
        int drawnStem;
    };
    const Case cases[] = {
        {0, 0, tableAt(codeStdHead, 0), 0, 4},     {1, 0, tableAt(codeStdHead, 1), 0, 4},
        {2, -14, tableAt(codeStdHead, 2), 0, -14}, {3, 14, tableAt(codeStdHead, 3), 0, 14},
        {4, -14, tableAt(codeStdHead, 4), tableAt(codeUpTail, 4), -14},
        {5, 14, tableAt(codeStdHead, 5), tableAt(codeDownTail, 5), 14},
        {8, -14, tableAt(codeStdHead, 8), tableAt(codeUpTail, 8), -14},
    };
    open();
    for (const Case& c : cases) {
        CKvMsg& n = note(4, c.value, c.stem);
        log_->clear();
        view().DrawNote(n, 1, 0, 1, 0, 0);
        EXPECT_EQ(drawnOf(c.head).size(), 1u) << c.value;
        int flags = 0;
        for (int v = 4; v <= 8; ++v)
            flags += static_cast<int>(drawnOf(tableAt(codeUpTail, v)).size() + drawnOf(tableAt(codeDownTail, v)).size());
        EXPECT_EQ(flags, c.flag ? 1 : 0) << c.value;
        if (c.flag) {
            EXPECT_EQ(drawnOf(c.flag).size(), 1u) << c.value;
        }
        EXPECT_EQ(static_cast<std::int16_t>(n.m_wLayoutA), c.value >= 2 ? n.m_nStem : c.drawnStem)
            << "drawn stem of value " << c.value;
    }
    close();
}

// A tremolo note is drawn one value longer and keeps its stored value; from an eighth on it has no stem.
TEST_F(Notes, TremoloDrawsALongerHeadAndKeepsItsValue) {
    struct Case {
        int value;
        std::uint8_t head;
        bool stem;
    };
    const Case cases[] = {{3, tableAt(codeStdHead, 2), true}, {5, tableAt(codeStdHead, 4), false},
                          {0, tableAt(codeStdHead, 0), false}};
    open();
    for (const Case& c : cases) {
        CKvMsg& n = note(4, c.value, -14);
        n.m_wFlags |= MsgFlag::TremoloStart;
        log_->clear();
        view().DrawNote(n, 1, 0, 1, 0, 0);
        EXPECT_EQ(n.m_wType, c.value) << "stored value restored";
        EXPECT_EQ(drawnOf(c.head).size(), 1u) << c.value;
        bool stem = false;
        for (const RecordedCall& call : *log_)
            stem |= call.kind == RecordedCall::Kind::Shape && std::holds_alternative<platform::gdi::FillRectShape>(call.shape);
        EXPECT_EQ(stem, c.stem) << c.value;
    }
    close();
}

TEST_F(Notes, HeadTypesAndTextHeads) {
    struct Case {
        int headType;
        std::string text;
    };
    const Case cases[] = {
        {0, glyphText(tableAt(codeStdHead, 1))},     {2, glyphText(tableAt(codeCrossHead, 3))},
        {3, glyphText(tableAt(codeSlashHead, 3))},   {4, glyphText(tableAt(codeBoxHead, 1))},
        {5, glyphText(tableAt(codeBoxHead, 0))},     {6, glyphText(tableAt(codeDrumHead, 0))},
        {99, glyphText(tableAt(codeStdHead, 1))},  // past the drum table: the standard head
        {107, "7"},                                 {123, "23"},
    };
    open();
    for (const Case& c : cases) {
        CKvMsg& n = note(4, 3, -14);
        n.m_wStyle = static_cast<std::uint16_t>(c.headType);
        log_->clear();
        view().DrawNote(n, 1, 0, 1, 0, 0);
        const auto texts = drawn();
        ASSERT_FALSE(texts.empty()) << c.headType;
        EXPECT_EQ(texts[0].text, c.text) << c.headType;
    }
    close();
}

// Dots stand in the note's space, or in the space above a note on a line, two dot widths apart.
TEST_F(Notes, DotsStandInSpaces) {
    struct Case {
        int step;
        int dots;
        int dotY;
    };
    const Case cases[] = {{3, 1, kBottom - 6}, {4, 2, kBottom - 10}, {-1, 1, kBottom + 2}};
    open();
    for (const Case& c : cases) {
        CKvMsg& n = note(c.step, 2, 14);
        n.m_byDots = static_cast<std::uint8_t>(c.dots);
        log_->clear();
        view().DrawNote(n, 1, 0, 1, 0, 0);
        const auto dots = drawnOf(codeDot);
        ASSERT_EQ(dots.size(), static_cast<std::size_t>(c.dots)) << c.step;
        EXPECT_EQ(dots[0].y, c.dotY) << c.step;
        if (c.dots == 2) {
            EXPECT_EQ(dots[1].x - dots[0].x, 16);
        }
    }
    close();
}

// A second in a chord puts the upper note across a rising stem; the note after the pair stays.
TEST_F(Notes, ChordSecondsGoAcrossTheStem) {
    CKvMsg* chord = nullptr;
    for (int step : {2, 3, 4}) {
        auto* n = new CKvMsg(&meas(), POINT{64, -step * 2}, MsgKind::Note, 1, 3, 1, 0, -14, 0, 0, 0);
        if (!chord) {
            chord = n->CreateChord();
            meas().AddMsg(chord, 1);
        } else {
            chord->AddMsgToChord(n);
        }
    }
    ASSERT_NE(chord, nullptr);
    ASSERT_EQ(chord->GetMsgNum(), 3);
    open();
    view().DrawChord(*chord, 1, 1, 1, 0);
    auto heads = drawnOf(tableAt(codeStdHead, 3));
    ASSERT_EQ(heads.size(), 3u);
    std::sort(heads.begin(), heads.end(), [](const DrawnInColour& a, const DrawnInColour& b) { return a.y > b.y; });  // bottom up
    EXPECT_EQ(heads[1].x, heads[0].x + 8 + 8 / 10 * 0) << "the upper note of the second across the stem";
    EXPECT_EQ(heads[2].x, heads[0].x) << "a new pair starts on the stem's side";
    int stems = 0;
    for (const RecordedCall& c : *log_) stems += std::holds_alternative<platform::gdi::FillRectShape>(c.shape);
    EXPECT_EQ(stems, 1) << "one stem for the chord";
    close();
}

// Two voices at one place and staff position: a head of the higher voice that the lower voice's head would
// hide (another pitch or another glyph) stands beside it, its accidental left of both heads; one head of the
// same pitch and glyph is shared.
TEST_F(Notes, AHeadOfAnotherVoiceAtOnePlaceStandsBesideTheFirst) {
    struct Case {
        const char* name;
        int accidental;  // of the second voice's note
        int value;       // of the second voice's note
        bool beside;
    };
    const Case cases[] = {
        {"F and F sharp", 1, 3, true},
        {"a quarter and a half", 0, 2, true},
        {"one pitch and glyph", 0, 3, false},
    };
    short i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKvMsg& first = note(4, 3, -14, 64, i);
        CKvMsg& second = note(4, c.value, 14, 64, i++);
        second.m_nVoice = 2;
        second.m_byAccidental = static_cast<std::uint8_t>(c.accidental);
        open();
        view().DrawNote(first, 1, 0, 1, 0, 0);
        const auto firstHead = drawnOf(tableAt(codeStdHead, 3));
        log_->clear();
        view().DrawNote(second, 1, 0, 1, 0, 0);
        const auto secondHead = drawnOf(tableAt(codeStdHead, c.value));
        const auto sharp = drawnOf(tableAt(codeAcci, 1));
        close();
        ASSERT_EQ(firstHead.size(), 1u);
        ASSERT_EQ(secondHead.size(), 1u);
        const int w = 8;  // the head glyph's width in the test font
        if (c.beside) {
            EXPECT_GE(secondHead[0].x, firstHead[0].x + w) << "the heads do not overlap";
            EXPECT_LE(secondHead[0].x, firstHead[0].x + w + w / 2) << "the second head stands next to the first";
        } else {
            EXPECT_EQ(secondHead[0].x, firstHead[0].x) << "one shared head";
        }
        if (c.accidental) {
            ASSERT_EQ(sharp.size(), 1u);
            EXPECT_LE(sharp[0].x + w, firstHead[0].x) << "the sharp stands left of both heads";
        }
    }
}

// Accidentals stand left of the head; a cautionary one is "(", the sign, ")" left to right, one unit apart.
TEST_F(Notes, AccidentalsAndCautionaryParentheses) {
    CKvMsg& n = note(4, 3, -14);
    n.m_byAccidental = 1;
    CKvMsg& c = note(4, 3, -14, 128);
    c.m_byAccidental = 1 | 8;
    open();
    view().DrawNote(n, 1, 0, 1, 0, 0);
    const auto head = drawnOf(tableAt(codeStdHead, 3));
    const auto sharp = drawnOf(tableAt(codeAcci, 1));
    ASSERT_EQ(head.size(), 1u);
    ASSERT_EQ(sharp.size(), 1u);
    EXPECT_LT(sharp[0].x + 8, head[0].x + 1) << "clear of the head";
    EXPECT_EQ(sharp[0].y, head[0].y);
    log_->clear();
    view().DrawNote(c, 1, 0, 1, 0, 0);
    std::vector<DrawnInColour> parts;
    for (const DrawnInColour& d : drawn())
        if (d.text == glyphText(codeParenthLeft) || d.text == glyphText(codeParenthRight) ||
            d.text == glyphText(tableAt(codeAcci, 1)))
            parts.push_back(d);
    ASSERT_EQ(parts.size(), 3u);
    std::sort(parts.begin(), parts.end(), [](const DrawnInColour& a, const DrawnInColour& b) { return a.x < b.x; });
    EXPECT_EQ(parts[0].text, glyphText(codeParenthLeft));
    EXPECT_EQ(parts[1].text, glyphText(tableAt(codeAcci, 1)));
    EXPECT_EQ(parts[2].text, glyphText(codeParenthRight));
    EXPECT_EQ(parts[1].x - parts[0].x, 8 + 1);
    EXPECT_EQ(parts[2].x - parts[1].x, 8 + 1);
    EXPECT_EQ(parts[0].y, parts[1].y + 3) << "parentheses lowered by 6/8 of a space";
    close();
}

// With the automatic-accidental setting an F sharp on the F line shows a sharp in C major, none in G major.
TEST_F(Notes, AutomaticAccidentalsFollowTheKey) {
    doc_->automaticAccidentals_ = 1;
    CKvMsg& n = note(1, 3, -14);  // the F space of the treble staff
    std::uint8_t head[12] = {66, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    n.SetHead(12, head);
    open();
    view().DrawNote(n, 1, 0, 1, 0, 0);
    EXPECT_EQ(drawnOf(tableAt(codeAcci, 1)).size(), 1u) << "C major";
    meas().m_byKeyType = 1;
    meas().m_byKeyCount = 1;
    log_->clear();
    view().DrawNote(n, 1, 0, 1, 0, 0);
    EXPECT_TRUE(drawnOf(tableAt(codeAcci, 1)).empty()) << "G major";
    EXPECT_EQ(n.m_byAccidental, 0) << "never stored";
    close();
}

// Mark bytes index MarkTB through the checked lookup: bit 7 adds parentheses; a byte past the table
// draws nothing.
TEST_F(Notes, MarksAndTheirParentheses) {
    struct Case {
        std::uint8_t byte;
        int glyphs;
    };
    const Case cases[] = {{0x01, 1}, {0x81, 3}, {0x7F, 0}, {0xFF, 0}, {51, 1}};
    open();
    for (const Case& c : cases) {
        CKvMsg& n = note(4, 3, 14);
        n.m_byMark1 = c.byte;
        log_->clear();
        view().DrawNote(n, 1, 0, 1, 0, 0);
        EXPECT_EQ(static_cast<int>(drawn().size()) - 1, c.glyphs) << int(c.byte);
    }
    close();
}

// A grace eighth with a rising stem gets its slash half a head width right of the stem.
TEST_F(Notes, GraceEighthSlash) {
    auto* g = new CKvMsg(&meas(), POINT{64, -8}, MsgKind::Note, 1, 4, 1, 0, -14, 0, 0, 2);
    meas().AddMsg(g, 1);
    open();
    view().DrawNote(*g, 1, 0, 1, 0, 0);
    EXPECT_EQ(drawnOf(tableAt(codeGraceAdd, 0)).size(), 1u);
    close();
}

// Every note routine leaves the device context as it found it.
TEST_F(Notes, RoutinesLeaveTheDeviceContextAsFound) {
    CKvMsg& a = note(-4, 4, -14);
    a.m_byAccidental = 2 | 8;
    a.m_byMark1 = 0x81;
    a.m_byDots = 2;
    a.m_wSize = 12;
    CKvMsg& b = note(10, 107, 14, 128);
    b.m_wStyle = 107;
    b.m_wType = 3;
    open();
    const DcState before = stateOf(*dc_);
    view().DrawNote(a, 1, 0, 1, 0, 0);
    EXPECT_EQ(stateOf(*dc_), before);
    view().DrawNote(b, 1, 0, 1, 0, 0);
    EXPECT_EQ(stateOf(*dc_), before);
    long x = 0, y = 0;
    view().KvGetOrgXY(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, kBottom);
    close();
}

// A note of a hidden voice draws nothing and still restores the renderer's state.
TEST_F(Notes, HiddenVoiceDrawsNothing) {
    CKvMsg& n = note(4, 3, -14);
    n.m_nVoice = 2;
    doc_->m_CtrlTool.word255_ = static_cast<std::uint16_t>(0xFF | (0x80 << 2));
    open();
    const short space = view().staffSpace();
    view().DrawNote(n, 1, 0, 1, 0, 0);
    EXPECT_TRUE(log_->empty());
    EXPECT_EQ(view().staffSpace(), space);
    EXPECT_EQ(view().sizePercent(), 100);
    close();
}

// A tie whose end note is gone leaves the note; the walk goes on with the next owned symbol.
TEST_F(Notes, BrokenTieIsRemovedAndTheNextSymbolStillDrawn) {
    CKvMsg& n = note(4, 3, -14);
    auto* tie = new CKvMsg(&n);
    tie->m_nKind = MsgKind::Tie;
    tie->m_dwLinkID = n.m_dwMsgID;
    tie->m_nStem = 99999;  // no such note
    n.AddMsg(tie, 1, 1);
    auto* mark = new CKvMsg(&n);
    mark->m_nKind = MsgKind::Mark;
    mark->m_wType = 1;
    n.AddMsg(mark, 1, 1);
    ASSERT_EQ(n.GetMsgNum(), 2);
    open();
    view().DrawNote(n, 1, 0, 1, 0, 0);
    EXPECT_EQ(n.GetMsgNum(), 1);
    EXPECT_EQ(n.GetMsg(0)->m_nKind, MsgKind::Mark);
    EXPECT_EQ(drawnOf(tableAt(MarkTB, 1).mainCode).size(), 1u) << "the symbol after the tie is drawn";
    close();
}

// A mark a note holds stands at its offset from that note, wherever the note lies in the measure.
TEST_F(Notes, HeldMarksStandAtTheirNotes) {
    std::vector<CKvMsg*> notes;
    for (const short x : {short{32}, short{192}}) {
        CKvMsg& n = note(4, 3, -14, x);
        auto* mark = new CKvMsg(&n);
        mark->m_nKind = MsgKind::Mark;
        mark->m_wType = 1;
        mark->m_nX = 3;
        mark->m_nY = -20;
        n.AddMsg(mark, 1, 1);
        notes.push_back(&n);
    }
    open();
    for (CKvMsg* n : notes) view().DrawNote(*n, 1, 0, 1, 0, 0);
    const std::vector<DrawnInColour> marks = drawnOf(tableAt(MarkTB, 1).mainCode);
    ASSERT_EQ(marks.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(marks[k].x, meas().MeasXToAbsX(notes[k]->m_nX, MsgKind::Note) + 3) << k;
    close();
}

// With the measure check on, a note of a measure whose length differs from its time signature is red;
// a pickup measure never is, nor a measure with a beat unit of 0; the stem keeps the voice colour.
TEST_F(Notes, MeasureCheckColoursTheHeads) {
    struct Case {
        int quarters;
        bool pickup;
        int beatUnit;
        bool red;
    };
    const Case cases[] = {{1, false, 4, true}, {4, false, 4, false}, {1, true, 4, false}, {1, false, 0, false}};
    for (const Case& c : cases) {
        doc_ = std::make_unique<CKvDoc>();
        makeScore(1, 4, 1, 4);
        system().GetStaff(0)->m_byVisible = 0;
        meas().m_wValue = c.pickup ? 1 : 0;
        CKvMsg* first = nullptr;
        for (int i = 0; i < c.quarters; ++i) {
            CKvMsg& n = note(4, 3, -14, static_cast<short>(i * 60));
            if (!first) first = &n;
        }
        meas().m_nBeatUnit = static_cast<std::int16_t>(c.beatUnit);
        open();
        CKvCtrlTool::m_bIsMeasErrorCheck = 1;
        view().DrawNote(*first, 1, 0, 1, 0, 0);
        const auto heads = drawnOf(tableAt(codeStdHead, 3));
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].colour == RGB(255, 0, 0), c.red) << c.quarters << " pickup " << c.pickup;
        for (const RecordedCall& call : *log_) {
            if (call.kind == RecordedCall::Kind::Shape && std::holds_alternative<platform::gdi::FillRectShape>(call.shape)) {
                EXPECT_EQ(call.paint.brush.color, RGB(0, 0, 0)) << "the stem keeps the voice colour";
            }
        }
        close();
        view_.reset();
    }
}

// Notes that own each other in a ring (a damaged file) are drawn a few levels deep, then left.
TEST_F(Notes, OwnedSymbolsInARingEndTheWalk) {
    CKvMsg& a = note(4, 3, -14, 64);
    CKvMsg& b = note(6, 3, -14, 128);
    a.AddMsg(&b, 0, 0);
    b.AddMsg(&a, 0, 0);
    open();
    view().DrawNote(a, 1, 0, 1, 0, 0);
    EXPECT_LE(drawnOf(tableAt(codeStdHead, 3)).size(), 8u);
    EXPECT_GE(drawnOf(tableAt(codeStdHead, 3)).size(), 2u);
    close();
    a.m_arrHandle.clear();
    b.m_arrHandle.clear();
}

// Stem pieces on paper: a standard stem is one piece, one and a half of it two overlapping pieces whose
// last ends at the stem's end; the flag stands at the last piece's start.
TEST_F(Notes, PrinterStemsAreBuiltFromPieces) {
    CKvMsg& a = note(4, 4, -14);
    CKvMsg& b = note(4, 4, -21, 128);
    open(1);
    view().DrawNote(a, 1, 0, 1, 0, 0);
    auto pieces = drawnOf(codeUpBar);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].y, kBottom - 8);
    log_->clear();
    view().DrawNote(b, 1, 0, 1, 0, 0);
    pieces = drawnOf(codeUpBar);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].y, kBottom - 8 - 21 + 14) << "the last piece ends at the stem end";
    const auto flag = drawnOf(tableAt(codeUpTail, 4));
    ASSERT_EQ(flag.size(), 1u);
    EXPECT_EQ(flag[0].y, pieces[1].y);
    close();
}

// Numbered notation: the digit of a key in the measure's key, octave dots, dashes, underlines.
TEST_F(Notes, NumberedDigitsDashesAndUnderlines) {
    system().GetStaff(0)->m_byStaffType = 6;
    struct Case {
        int keyType, keyCount, midi, value, dots, acc;
        std::string digit;
        int dashes;      // horizontal lines after the digit
        int underlines;  // lines under it
        int octaveDots;  // dot glyphs above or below (with augmentation dots)
    };
    const Case cases[] = {
        {1, 2, 62, 3, 0, 0, "1", 0, 0, 0},  // D major: D is 1
        {1, 2, 61, 3, 0, 0, "7", 0, 0, 1},  // C sharp below it: 7, one dot below
        {2, 1, 70, 3, 0, 2, "4", 0, 0, 0},  // F major, B flat: 4
        {0, 0, 60, 1, 0, 0, "1", 3, 0, 0},  // whole: three dashes
        {0, 0, 60, 2, 1, 0, "1", 2, 0, 0},  // dotted half: two
        {0, 0, 60, 2, 0, 0, "1", 1, 0, 0},  // half: one
        {0, 0, 60, 5, 0, 0, "1", 0, 2, 0},  // sixteenth: two underlines
        {0, 0, 72, 3, 0, 0, "1", 0, 0, 1},  // an octave up: one dot
    };
    for (const Case& c : cases) {
        doc_ = std::make_unique<CKvDoc>();
        makeScore(1, 4, 1, 4);
        system().GetStaff(0)->m_byStaffType = 6;
        system().GetStaff(0)->m_byVisible = 0;
        meas().m_byKeyType = static_cast<std::uint8_t>(c.keyType);
        meas().m_byKeyCount = static_cast<std::uint8_t>(c.keyCount);
        CKvMsg& n = note(0, c.value, 0, 0);
        open();
        const std::uint8_t head[12] = {static_cast<std::uint8_t>(c.midi), 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        n.SetHead(12, head);
        n.m_byDots = static_cast<std::uint8_t>(c.dots);
        n.m_byAccidental = static_cast<std::uint8_t>(c.acc);
        log_->clear();
        view().DrawNote(n, 1, 0, 1, 0, 0);
        const auto texts = drawn();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, c.digit) << c.midi;
        int lines = 0;
        for (const RecordedCall& call : *log_)
            lines += call.kind == RecordedCall::Kind::Shape &&
                     std::holds_alternative<platform::gdi::PolylineShape>(call.shape);
        EXPECT_EQ(lines, c.dashes + c.underlines) << c.midi << " value " << c.value;
        EXPECT_EQ(static_cast<int>(drawnOf(codeDot).size()), c.octaveDots + (c.value > 2 ? c.dots : 0)) << c.midi;
        EXPECT_EQ(n.m_byAccidental, c.acc) << "the spelling is never stored";
        if (HasFailure()) dump();
        close();
        view_.reset();
    }
}

// A natural whose pitch lies between degrees is read as a sharp when no earlier note of its step is in
// the measure; drawn so, never stored.
TEST_F(Notes, NumberedNaturalBetweenDegreesIsSpelledSharp) {
    system().GetStaff(0)->m_byStaffType = 6;
    note(0, 3, 0, 10);
    CKvMsg& n = note(4, 3, 0, 100);
    const std::uint8_t head[12] = {66, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    n.SetHead(12, head);
    n.m_byAccidental = 3;
    open();
    view().DrawNote(n, 1, 0, 1, 0, 0);
    const auto texts = drawn();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "4") << "F sharp less the sharp: F, degree 4";
    EXPECT_EQ(drawnOf(tableAt(codeAcci, 1)).size(), 1u);
    EXPECT_EQ(n.m_byAccidental, 3);
    close();
}

}  // namespace
