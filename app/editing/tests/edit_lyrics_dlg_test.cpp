/*
 * Tests the lyric editor, which spreads the typed text over the notes of a staff and stores each
 * syllable as a text symbol belonging to its note. LyricScore builds a small score and reads it
 * back in three ways: as syllables per column, as the saved stream and as the content without ids.
 * The tests type into the dialog's edit, call Apply() and compare the score with what was typed.
 */
#include "app/editing/text/edit_lyrics_dlg.h"

#include <gtest/gtest.h>

#include "app/editing/tests/dialog_look.h"
#include "app/editing/text/text_format_rules.h"
#include "engine/editing/chords.h"
#include "engine/editing/tests/entry_fixture.h"
#include "engine/model/text_run_codec.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;
using testing_dialogs::look;

// Bits of the lyric options for voice 1: the first lets rests take a syllable, the second keeps
// notes from taking one.
constexpr std::uint16_t kRestBitVoice1 = 0x0100;
constexpr std::uint16_t kNoteBitVoice1 = 0x0001;

// Two staves of four measures; staff 1, voice 1: measure 1 notes at 10, 40, 70, 100; measure 2 a rest at 10,
// a note at 40, a chord of two notes at 70 and a note at 100.
struct LyricScore : testing_entry::ScoreFixture {
    // The two measures give eight columns, since the two notes at 70 are joined to one chord. The
    // font height of 12 comes back as the size of syllables typed without a format. Undo is turned
    // on so that the steps of Apply() can be counted.
    LyricScore() {
        for (short x : {10, 40, 70, 100}) add(meas(0), x, 0);
        add(meas(1), 10, 0, 0, MsgKind::Rest);
        add(meas(1), 40, 0);
        add(meas(1), 70, 0);
        add(meas(1), 70, 20);
        quorbel::makeChord(meas(1), 1, 70, 70);
        add(meas(1), 100, 0);
        doc.m_FontDatas.GetFontNumber("DejaVu Sans");
        doc.m_CtrlTool.lyricFont_.setFaceName("DejaVu Sans");
        doc.m_CtrlTool.lyricFont_.lfHeight = 12;
        doc.m_bUndoOn = 1;
    }
    // Each symbol of voice 1 of staff 1 in order, with its line-0 syllable ("-" for none; a chord: its members').
    std::vector<std::string> syllables(int line = 0) {
        std::vector<std::string> out;
        for (short m = 0; m < 2; ++m) {
            CKvMeas& live = meas(m);
            live.ResetGetNextMsg(1, 1, 0, 0);
            short index = 0;
            while (CKvMsg* s = live.GetNextMsg(index)) {
                std::string text = "-";
                const auto take = [&](CKvMsg& symbol) {
                    for (short i = 0; i < symbol.GetMsgNum(); ++i)
                        if (CKvMsg* c = symbol.GetMsg(i); c && c->m_nKind == MsgKind::Text && c->m_nY == line)
                            text = platform::utf16ToUtf8(quorbel::decodeLyricRecord(c->head())->text);
                };
                // The syllable may hang on any member of a chord, so all are searched while the
                // chord gives a single entry. Symbols of other kinds add no entry, which keeps the
                // indices equal to the columns.
                if (s->m_nKind == MsgKind::Chord) {
                    for (short i = 0; i < s->GetMsgNum(); ++i)
                        if (CKvMsg* member = s->GetMsg(i)) take(*member);
                } else if (s->m_nKind == MsgKind::Note || s->m_nKind == MsgKind::Rest) {
                    take(*s);
                } else {
                    continue;
                }
                out.push_back(text);
            }
        }
        return out;
    }
    std::vector<std::uint8_t> stream() {
        platform::ByteWriter out;
        doc.Save(out);
        return out.take();
    }
    // The score as stored, without the symbol ids that every undo snapshot renews: per measure of every
    // staff its head, then each symbol (depth first) with its kind, voice, place and head.
    std::vector<std::uint8_t> content() {
        platform::ByteWriter out;
        // The lambda gets itself as an argument, because it cannot call itself by name while its
        // type is still being deduced.
        const auto symbol = [&](auto&& self, CKvMsg& m) -> void {
            out.u8(m.m_nKind);
            out.u8(m.m_nVoice);
            out.i16(m.m_nX);
            out.i16(m.m_nY);
            // The size goes before the bytes, so two scores that split the same bytes differently
            // do not compare equal.
            out.u16(m.headSize());
            out.bytes(m.head());
            for (short i = 0; i < m.GetMsgNum(); ++i)
                if (CKvMsg* c = m.GetMsg(i)) self(self, *c);
        };
        for (short s = 0; s < system().GetStaffNum(); ++s)
            for (long i = 0; i < staff(s).GetMeasNum(); ++i) {
                CKvMeas& m = *staff(s).GetMeas(i);
                out.u16(m.headSize());
                out.bytes(m.head());
                for (short k = 0; k < m.GetMsgNum(); ++k)
                    if (CKvMsg* c = m.GetMsg(k)) symbol(symbol, *c);
            }
        return out.take();
    }
};

using EditLyrics = DialogTest;

TEST_F(EditLyrics, SyllablesGoToTheColumnsOfTheVoice) {
    using S = std::vector<std::string>;
    struct Case {
        const char* name;
        std::u16string text;
        std::uint16_t options;
        S expected;  // n10 n40 n70 n100 | rest, n40, chord, n100
    };
    // Seven of the eight symbols take text by default, as the rest does not. Each separator moves
    // on one column, so a second space leaves a note empty and puts "b" on the note at 70. With
    // the rest bit "e" falls on the rest and the note at 100 gets nothing. With both bits the rest
    // is the only column, so "b" is dropped. A carriage return with its line feed counts as one
    // separator.
    const Case cases[] = {
        {"one space each", u"a b c d e f g", 0, {"a", "b", "c", "d", "-", "e", "f", "g"}},
        {"two spaces leave a note out", u"a  b", 0, {"a", "-", "b", "-", "-", "-", "-", "-"}},
        {"a leading separator too", u" a", 0, {"-", "a", "-", "-", "-", "-", "-", "-"}},
        {"rests take one with their bit", u"a b c d e f g", kRestBitVoice1, {"a", "b", "c", "d", "e", "f", "g", "-"}},
        {"notes take none with theirs", u"a b", kNoteBitVoice1 | kRestBitVoice1, {"-", "-", "-", "-", "a", "-", "-", "-"}},
        {"text past the last note is dropped", u"1 2 3 4 5 6 7 8 9", 0, {"1", "2", "3", "4", "-", "5", "6", "7"}},
        {"ideographic space and breaks", u"a\u3000b\rc\r\nd", 0, {"a", "b", "c", "d", "-", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        LyricScore score;
        score.doc.m_CtrlTool.lyricOptions_ = c.options;
        CDlgEditLyrics dialog(score.doc, nullptr, {});
        dialog.edit()->clear();
        dialog.edit()->ReplaceSel(c.text);
        ASSERT_TRUE(dialog.Apply()) << c.name;
        EXPECT_EQ(score.syllables(), c.expected) << c.name;
        EXPECT_EQ(score.doc.m_bChanged, 1) << c.name;
        // The staff's lyrics read back as the same syllables.
        CDlgEditLyrics again(score.doc, nullptr, {});
        // The new dialog takes its text from the score. Nothing has been applied in it, so the
        // text is split here before the syllables are counted.
        again.ParseLineText(0);
        EXPECT_EQ(again.syllables(0, 0).size(), dialog.syllables(0, 0).size()) << c.name;
    }
}

TEST_F(EditLyrics, ApplyIsOneStepAndTwiceChangesNothing) {
    LyricScore score;
    int repaints = 0;
    CDlgEditLyrics dialog(score.doc, nullptr, [&] { ++repaints; });
    dialog.edit()->ReplaceSel(u"la li lu");
    const int before = score.doc.closedStepCount();
    ASSERT_TRUE(dialog.Apply());
    EXPECT_TRUE(dialog.applied());
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(dialog.edit()->text16(), u"la li lu");
    // Every Apply renews the ids of the staff's symbols (its undo snapshot), so the stored stream keeps
    // its length and the score its content.
    const std::vector<std::uint8_t> first = score.content();
    const std::size_t streamBytes = score.stream().size();
    ASSERT_TRUE(dialog.Apply());
    EXPECT_EQ(score.content(), first);
    EXPECT_EQ(score.stream().size(), streamBytes);
    // The count is taken after ResetBackup() and must have grown by two, one step for each Apply()
    // even though the second changed no lyrics.
    score.doc.ResetBackup();
    EXPECT_EQ(score.doc.closedStepCount() - before, 2);

    // The line table of every measure of the staff: eight offsets (3i + 2) x 20 and the end mark.
    for (short m = 0; m < 4; ++m) {
        // Nine 16-bit values, low byte first, make 18 bytes. The offsets run from 2 * 20 = 40 for
        // i = 0 to 23 * 20 = 460 for i = 7, and the measures without lyrics have the table too.
        const auto head = score.meas(m).head();
        ASSERT_EQ(head.size(), 18u) << m;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(static_cast<std::int16_t>(head[2 * i] | (head[2 * i + 1] << 8)), (3 * i + 2) * 20) << m;
        EXPECT_EQ(static_cast<std::int16_t>(head[16] | (head[17] << 8)), -32768);
    }
    // The other staff is untouched.
    EXPECT_EQ(score.meas(0, 1).head().size(), 0u);
}

TEST_F(EditLyrics, KeepsStoredColoursAndFormats) {
    LyricScore score;
    CDlgEditLyrics dialog(score.doc, nullptr, {});
    dialog.edit()->ReplaceSel(u"one two");
    // Characters 4 to 6 are "two". Only the fields named in dwMask count, and yHeight is in
    // twentieths of a point, so 16 * 20 means size 16.
    dialog.edit()->SetSel(4, 7);
    CharFormat bold;
    bold.dwMask = CFM_BOLD | CFM_SIZE;
    bold.dwEffects = CFE_BOLD;
    bold.yHeight = 16 * 20;
    dialog.edit()->SetSelectionCharFormat(bold);
    ASSERT_TRUE(dialog.Apply());
    // Colour the first syllable as the colour command does, then apply again.
    CKvMsg* first = score.meas(0).GetMsg(0);
    for (short i = 0; i < first->GetMsgNum(); ++i)
        if (CKvMsg* c = first->GetMsg(i); c && c->m_nKind == MsgKind::Text) {
            std::vector<std::uint8_t> head(c->head().begin(), c->head().end());
            quorbel::setLyricColour(head, 0x0000AA);
            c->SetHead(static_cast<short>(head.size()), head.data());
        }
    // The colour was set in the score behind the open dialog, so this Apply() must take it from
    // the stored syllable and not reset it while it rewrites the text.
    ASSERT_TRUE(dialog.Apply());
    std::vector<quorbel::LyricRecord> records;
    for (CKvMsg* note : {score.meas(0).GetMsg(0), score.meas(0).GetMsg(1)})
        for (short i = 0; i < note->GetMsgNum(); ++i)
            if (CKvMsg* c = note->GetMsg(i); c && c->m_nKind == MsgKind::Text)
                records.push_back(*quorbel::decodeLyricRecord(c->head()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].colour, 0x0000AAu);
    EXPECT_EQ(records[0].size, 12);
    EXPECT_EQ(records[0].style, 0);
    EXPECT_EQ(records[1].colour, 0u);
    EXPECT_EQ(records[1].size, 16);
    EXPECT_EQ(records[1].style, quorbel::kEffectBold);
}

TEST_F(EditLyrics, TooLongASyllableWritesNothing) {
    LyricScore score;
    CDlgEditLyrics dialog(score.doc, nullptr, {});
    const std::vector<std::uint8_t> before = score.stream();
    // The first syllable is fine and only the second is one character over the limit. The stream
    // must stay equal byte for byte, so the lengths have to be checked before anything is written
    // or an undo snapshot renews the ids.
    dialog.edit()->ReplaceSel(u"ok " + std::u16string(quorbel::kMaxLyricChars + 1, u'a'));
    EXPECT_FALSE(dialog.Apply());
    EXPECT_EQ(shownTexts().size(), 1u);
    EXPECT_EQ(score.stream(), before);
    EXPECT_FALSE(dialog.applied());
    dialog.edit()->clear();
    dialog.edit()->ReplaceSel(u"ok " + std::u16string(quorbel::kMaxLyricChars, u'a'));
    EXPECT_TRUE(dialog.Apply());
    EXPECT_EQ(score.syllables()[1], std::string(quorbel::kMaxLyricChars, 'a'));
}

TEST_F(EditLyrics, LinesVoicesAndStaves) {
    LyricScore score;
    score.add(score.meas(0), 25, 0)->m_nVoice = 2;
    CDlgEditLyrics dialog(score.doc, nullptr, {});
    dialog.edit()->ReplaceSel(u"v1");
    // A tab is a lyric line, and each pair of voice and line has its own text. The texts typed
    // before a switch are kept, so the one Apply() below stores all three.
    dialog.selectTab(1);
    EXPECT_EQ(dialog.edit()->text16(), u"");
    dialog.edit()->ReplaceSel(u"second line");
    dialog.selectVoice(2);
    dialog.edit()->ReplaceSel(u"two");
    dialog.selectTab(0);
    ASSERT_TRUE(dialog.Apply());
    EXPECT_EQ(score.syllables(0)[0], "v1");
    EXPECT_EQ(score.syllables(1)[0], "second");
    // With the added note, syllables() passes the places 10, 25 and 40 in turn, so voice 2 comes
    // between the two words of voice 1.
    EXPECT_EQ(score.syllables(1)[1], "two");  // voice 2's note at 25, on the second line
    EXPECT_EQ(score.syllables(1)[2], "line");
    CKvMsg* voiceTwo = nullptr;
    for (short i = 0; i < score.meas(0).GetMsgNum(); ++i)
        if (CKvMsg* m = score.meas(0).GetMsg(i); m && m->m_nVoice == 2) voiceTwo = m;
    ASSERT_TRUE(voiceTwo);
    ASSERT_EQ(voiceTwo->GetMsgNum(), 1);
    EXPECT_EQ(voiceTwo->GetMsg(0)->m_nY, 1);
    EXPECT_EQ(quorbel::decodeLyricRecord(voiceTwo->GetMsg(0)->head())->text, u"two");
    // Another staff shows its own (empty) lyrics.
    dialog.selectStaff(1);
    // Choosing a staff goes back to the first line but keeps the voice, which is why "two" shows
    // only after the second tab is chosen again.
    EXPECT_EQ(dialog.currentLine(), 0);
    EXPECT_EQ(dialog.edit()->text16(), u"");
    dialog.selectStaff(0);
    EXPECT_EQ(dialog.edit()->text16(), u"");  // voice 2 still chosen, line 1
    dialog.selectTab(1);
    EXPECT_EQ(dialog.edit()->text16(), u"two");
    look(dialog, "edit_lyrics_dialog");
}

}  // namespace
}  // namespace partivona
