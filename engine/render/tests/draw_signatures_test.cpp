// Clefs, key signatures with their cancelling naturals, and time signatures, drawn into the recording
// device.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/render/score_view_options.h"
#include "engine/render/tests/render_fixture.h"

// The renderer's first-in-block mark, set by the traversal.
class ScoreViewTestAccess {
public:
    static void setFirstInBlock(CScoreView& v, bool on) { v.firstInBlock_ = on; }
};

namespace {

using platform::gdi::RecordedCall;
using render_test::DcState;
using render_test::Drawn;
using render_test::glyph;
using render_test::RenderFixture;
using render_test::stateOf;

class Signatures : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        makeScore(1, 4, 1, 4);
    }
    void open(int printing = 0) {
        dc_ = recorder(96, printing ? DT_RASPRINTER : DT_RASDISPLAY);
        ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), printing, 0), 1);
        log_->clear();
        view().KvSetOrgXY(kLeft, kBottom);
    }
    void close() { view().KvClose(); }
    CKvMeas& meas(short i = 0) { return *system().GetMeas(0, i); }
    std::vector<Drawn> drawn() const {
        std::vector<Drawn> out;
        for (const RecordedCall& c : *log_) {
            if (c.kind != RecordedCall::Kind::Text) continue;
            Drawn d;
            for (char16_t ch : c.text.text) d.text += static_cast<char>(ch >= 0x100 && ch < 0x200 ? ch - 0x100 : ch);
            d.x = c.text.origin.x;
            d.y = c.text.origin.y;
            out.push_back(d);
        }
        return out;
    }
    std::string sequence() const {
        std::string out;
        for (const Drawn& d : drawn()) out += d.text == glyph(tableAt(codeAcci, 1))   ? "#"
                                              : d.text == glyph(tableAt(codeAcci, 2)) ? "b"
                                              : d.text == glyph(tableAt(codeAcci, 3)) ? "n"
                                                                                      : "[" + d.text + "]";
        return out;
    }
    void key(CKvMeas& m, int kind, int count) {
        m.m_byKeyType = static_cast<std::uint8_t>(kind);
        m.m_byKeyCount = static_cast<std::uint8_t>(count);
    }

    static constexpr int kLeft = 200;
    static constexpr int kBottom = 100;
    std::unique_ptr<CDC> dc_;
};

// Three sharps to one in a measure head: two naturals on the second and third sharp, then the sharp; the
// head cursor moves by three accidental places.
TEST_F(Signatures, MeasureHeadKeyChangeCancelsTheDroppedSharps) {
    key(meas(0), 1, 3);
    key(meas(1), 1, 1);
    meas(1).m_byKeyLayout1 = 1;
    meas(1).m_byKeyLayout2 = 8;
    open();
    view().DrawMeasHead(meas(0), 0);
    log_->clear();
    meas(1).m_nHeaderWidth = 0;
    view().DrawMeasHead(meas(1), 0);
    std::string keys;
    std::vector<Drawn> acc;
    for (const Drawn& d : drawn())
        if (d.text == glyph(tableAt(codeAcci, 1)) || d.text == glyph(tableAt(codeAcci, 3))) acc.push_back(d);
    ASSERT_EQ(acc.size(), 3u);
    EXPECT_EQ(acc[0].text, glyph(tableAt(codeAcci, 3)));
    EXPECT_EQ(acc[0].y, kBottom + nKeyPos[0][0][1] * 2);
    EXPECT_EQ(acc[1].y, kBottom + nKeyPos[0][0][2] * 2);
    EXPECT_EQ(acc[2].text, glyph(tableAt(codeAcci, 1)));
    EXPECT_EQ(acc[2].y, kBottom + nKeyPos[0][0][0] * 2);
    EXPECT_EQ(acc[1].x - acc[0].x, 8 + 1) << "glyph width plus the key gap";
    EXPECT_EQ(meas(1).m_byKeyLayout1, 3);
    // (8 + 1) x 3 - 1 + lead 2, then the start gap 7/4 s.
    EXPECT_EQ(meas(1).m_nHeaderWidth, 28 + 7);
    close();
}

// Key signatures at the start of a block and at changes, by cancellation style.
TEST_F(Signatures, KeyChangesByCancellationStyle) {
    struct Case {
        int style;
        int oldKind, oldCount, kind, count;
        std::uint8_t flags;
        int first;
        std::string drawn;
        bool naturalsLeftOfStaff;
    };
    const Case cases[] = {
        {1, 2, 2, 1, 2, 0x0F, 0, "nn##", false},   // flats to sharps: two naturals, two sharps
        {0, 2, 2, 1, 2, 0x0F, 0, "nn##", true},    // style 0: the naturals stand left of the staff
        {2, 2, 2, 1, 2, 0x0F, 0, "##", false},     // style 2: none unless the key goes to C
        {2, 1, 3, 0, 0, 0x0F, 1, "nnn", false},    // ... at the block start
        {1, 1, 3, 1, 1, 0x0F, 0, "nn#", false},    // fewer sharps: the dropped ones
        {1, 1, 2, 1, 2, 0x0F, 0, "", false},       // the key in force again: nothing
        {1, 1, 2, 1, 2, 0x2F, 0, "##", false},     // ... unless flagged 0x22
        {1, 0, 0, 1, 9, 0x0F, 1, "#######", false},  // counts past 7 drawn as 7
        {1, 1, 3, 2, 1, 0x2D, 0, "", false},       // recorded only
    };
    for (const Case& c : cases) {
        quorbel::renderServices().adjustOptions = [&](quorbel::RenderOptions& o) { o.naturalSetting = c.style; };
        key(meas(1), c.kind, c.count);
        meas(1).m_byDisplayFlags = c.flags;
        open();
        BYTE kind = static_cast<BYTE>(c.oldKind);
        short count = static_cast<short>(c.oldCount);
        int used = 0;
        ScoreViewTestAccess::setFirstInBlock(view(), c.first != 0);
        const DcState before = stateOf(*dc_);
        const short w = view().DrawMeasKeySignA(meas(1), &kind, &count, 0, c.first, 0, used);
        EXPECT_EQ(stateOf(*dc_), before);
        EXPECT_EQ(sequence(), c.drawn) << "style " << c.style << " from " << c.oldKind << "/" << c.oldCount;
        EXPECT_EQ(kind, c.kind) << "the key in force follows the measure";
        EXPECT_EQ(count, std::min(c.count, 7));
        const auto d = drawn();
        if (c.naturalsLeftOfStaff) {
            ASSERT_GE(d.size(), 2u);
            EXPECT_LT(d[0].x, kLeft);
            EXPECT_LT(d[1].x, d[0].x) << "drawn right to left, the last dropped one nearest the staff";
            EXPECT_EQ(used, 2 * (8 + 1));
        }
        if (c.drawn.empty()) {
            EXPECT_EQ(w, 0);
        } else if (!c.naturalsLeftOfStaff) {
            EXPECT_EQ(w, static_cast<int>(c.drawn.size()) * 9 + 2);
        }
        close();
    }
}

// A key-signature symbol of the measure head extends the key in force; a natural on its last
// accidental takes it back.
TEST_F(Signatures, KeySignatureSymbolsChangeTheKeyInForce) {
    key(meas(0), 1, 2);
    auto* sharp = new CKvMsg(&meas(0));
    sharp->m_nKind = MsgKind::KeySignature;
    sharp->m_byAccidental = 1;
    sharp->m_nY = static_cast<std::int16_t>(nKeyPos[0][0][2] * doc_->m_nLineSpace / 2);
    meas(0).AddMsg(sharp, 1);
    open();
    view().DrawMeasHead(meas(0), 0);
    log_->clear();
    view().DrawMeasHead(meas(1), 0);
    EXPECT_EQ(sequence(), "[" + glyph(ClefTB[1].mainCode) + "]nnn[4][4]")
        << "the clef, three sharps cancelled, the time signature";
    close();
}

TEST_F(Signatures, ClefsByTypeAndStaff) {
    struct Case {
        int staffType;
        int clef;
        std::string first;  // first text drawn; "" none
    };
    const Case cases[] = {
        {1, 1, glyph(ClefTB[1].mainCode)}, {1, 2, glyph(ClefTB[2].mainCode)}, {1, 4, glyph(ClefTB[4].mainCode)},
        {5, 9, "T"}, {6, 10, ""}, {1, 10, ""}, {1, 11, ""}, {3, 8, ""},
    };
    for (const Case& c : cases) {
        system().GetStaff(0)->m_byStaffType = static_cast<std::uint8_t>(c.staffType);
        meas(0).m_byClef = static_cast<std::uint8_t>(c.clef);
        open();
        BYTE out = 0;
        const DcState before = stateOf(*dc_);
        const short w = view().DrawMeasClefA(meas(0), &out, 0, 1);
        EXPECT_EQ(stateOf(*dc_), before);
        const auto d = drawn();
        if (c.first.empty()) {
            EXPECT_TRUE(d.empty()) << c.clef;
            EXPECT_EQ(w, 0);
        } else {
            ASSERT_FALSE(d.empty()) << c.clef;
            EXPECT_EQ(d[0].text, c.first) << c.clef;
            EXPECT_GT(w, 0);
        }
        if (c.staffType == 5) {
            ASSERT_EQ(d.size(), 3u);
            EXPECT_EQ(d[1].text, "A");
            EXPECT_EQ(d[2].text, "B");
            EXPECT_LT(d[0].y, d[1].y);
        }
        EXPECT_EQ(out, c.clef);
        close();
    }
    // A tenor clef stands a staff space higher than an alto clef.
    system().GetStaff(0)->m_byStaffType = 1;
    open();
    BYTE out = 0;
    meas(0).m_byClef = 3;
    view().DrawMeasClefA(meas(0), &out, 0, 1);
    meas(0).m_byClef = 4;
    view().DrawMeasClefA(meas(0), &out, 0, 1);
    const auto d = drawn();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].y - d[1].y, view().staffSpace());
    close();
}

// Clef changes inside a measure are drawn at three quarters size from their own place; a system-start
// clef (start mark, x 0) is left to the column pass; a clef type outside the table draws nothing.
TEST_F(Signatures, ClefChangeSymbols) {
    struct Case {
        int type;
        short x;
        std::uint8_t startMark;
        bool drawn;
    };
    const Case cases[] = {{3, 100, 0, true}, {8, 100, 0, true}, {4, 0, 1, false}, {11, 100, 0, false},
                          {200, 100, 0, false}};
    for (const Case& c : cases) {
        auto* clef = new CKvMsg(&meas(0));
        clef->m_nKind = MsgKind::Clef;
        clef->m_wType = static_cast<std::uint16_t>(c.type);
        clef->m_nX = c.x;
        clef->m_byAccidental = c.startMark;
        meas(0).AddMsg(clef, 1);
        open();
        const DcState before = stateOf(*dc_);
        view().KvDrawMsg(*clef, 0);
        EXPECT_EQ(stateOf(*dc_), before);
        const auto d = drawn();
        EXPECT_EQ(!d.empty(), c.drawn) << c.type;
        if (c.drawn) {
            EXPECT_EQ(d[0].text, glyph(ClefTB[static_cast<std::size_t>(c.type)].mainCode));
        }
        close();
    }
}

// A clef change at a measure's start marked for the system start is the clef the block shows there,
// drawn once.
TEST_F(Signatures, SystemStartClefComesFromTheMeasuresStartClef) {
    auto* clef = new CKvMsg(&meas(0));
    clef->m_nKind = MsgKind::Clef;
    clef->m_wType = 3;
    clef->m_byAccidental = 1;
    meas(0).AddMsg(clef, 1);
    open();
    view().KvDrawBlock(block(0, 0), 0);
    int alto = 0, treble = 0;
    for (const Drawn& d : drawn()) {
        alto += d.text == glyph(ClefTB[3].mainCode);
        treble += d.text == glyph(ClefTB[1].mainCode);
    }
    EXPECT_EQ(alto, 1);
    EXPECT_EQ(treble, 0);
    close();
}

TEST_F(Signatures, TimeSignatureForms) {
    struct Case {
        int form;
        int beats, unit;
        const char* text;
        std::string drawn;
    };
    const Case cases[] = {
        {0, 3, 4, "", "[3][4]"},
        {1, 4, 4, "", "[;]"},
        {2, 2, 2, "", "[:]"},
        {1, 3, 4, "", ""},
        {3, 5, 8, "123456789", "[123456][8]"},
        {3, 5, 8, "12345\x82\xA0", "[12345][8]"},  // a double-byte character is never cut
        {3, -1, 8, "7", "[8]"},
    };
    for (const Case& c : cases) {
        CKvMeas& m = meas(0);
        m.m_byTimeDisplay = static_cast<std::uint8_t>(c.form);
        m.m_nBeats = static_cast<std::int16_t>(c.beats);
        m.m_nBeatUnit = static_cast<std::int16_t>(c.unit);
        std::memset(m.m_szBeatsText, 0, sizeof m.m_szBeatsText);
        std::memcpy(m.m_szBeatsText, c.text, std::min<std::size_t>(std::strlen(c.text), 8));
        open();
        const DcState before = stateOf(*dc_);
        view().DrawMeasTimeSignA(m, 0, 0, 0);
        EXPECT_EQ(stateOf(*dc_), before);
        EXPECT_EQ(sequence(), c.drawn) << c.form << " " << c.text;
        close();
    }
}

// A second signature of fractions joined by "+"; a fraction without a numerator or denominator is left
// out; nothing past a field is read.
TEST_F(Signatures, SecondSignature) {
    CKvMeas& m = meas(0);
    m.m_byTimeDisplay = 0x10;  // the first signature hidden
    std::memset(m.m_szBeatsText, 'x', sizeof m.m_szBeatsText);
    std::memset(m.m_szUnitText, 'y', sizeof m.m_szUnitText);
    std::memcpy(m.m_szBeatsText + 8, "3\0\0\0" "2\0\0\0", 8);
    std::memcpy(m.m_szUnitText, "\0\0\0\0" "8\0\0\0" "8\0\0\0" "yyyy", 16);
    open();
    view().DrawMeasTimeSignA(m, 0, 0, 0);
    EXPECT_EQ(sequence(), "[3][8][+][2][8]");
    close();
    // Fields full to their last byte are read up to their end only.
    std::memset(m.m_szBeatsText + 8, '9', 8);
    std::memset(m.m_szUnitText, '7', 16);
    open();
    view().DrawMeasTimeSignA(m, 0, 0, 0);
    EXPECT_EQ(sequence(), "[999][777][+][999][777][+][777][777]");
    close();
}

// At a block start a signature equal to the previous measure's is not repeated unless forced (0x44).
TEST_F(Signatures, RepeatedSignatureIsDrawnOnlyWhenForced) {
    open();
    EXPECT_GT(view().DrawMeasTimeSignA(meas(0), 0, 0, 0), 0) << "the staff's first measure";
    log_->clear();
    EXPECT_EQ(view().DrawMeasTimeSignA(meas(1), 0, 1, 0), 0);
    EXPECT_TRUE(drawn().empty());
    meas(1).m_byDisplayFlags = 0x4F;
    EXPECT_GT(view().DrawMeasTimeSignA(meas(1), 0, 1, 0), 0);
    meas(1).m_byDisplayFlags = 0x4B;  // forced hidden
    log_->clear();
    EXPECT_EQ(view().DrawMeasTimeSignA(meas(1), 0, 1, 0), 0);
    meas(2).m_nBeats = 3;
    EXPECT_GT(view().DrawMeasTimeSignA(meas(2), 0, 2, 0), 0) << "a change";
    // Width: the numerator and denominator share one column.
    EXPECT_EQ(view().GetTimeSignWidth(meas(0)), 8);
    meas(3).m_byDisplayFlags = 0x0B;
    EXPECT_EQ(view().GetTimeSignWidth(meas(3)), 0) << "no time signature";
    close();
}

}  // namespace
