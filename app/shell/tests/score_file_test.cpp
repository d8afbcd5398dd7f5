/*
 * Checks that a score written to bytes reads back the same, and how the reader answers bytes that
 * are older, newer, cut short or altered. Most tests take one path: build a score, write it to a
 * buffer, change bytes at offsets worked out from the outer layout, read the result into blocks
 * and a document, then compare fields, messages or the bytes of another write. In that layout the
 * header, document text, summary, font table and options record follow one another, so the length
 * of the text or the font table shifts what comes after it. The engine and UI contexts are global,
 * so the fixture resets them around each test and records the messages shown. The last test goes
 * through files on disk.
 */
#include "app/shell/score_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/shell/tests/score_file_fixture.h"
#include "app/shell/tests/shell_test_folders.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/memory_records.h"
#include "engine/editing/tests/stream_fixture.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace {

using namespace partivona;

// Gives each test clean global contexts and its own empty message recorder. The helpers split the
// round trip into writing and reading, so a test can alter the bytes in between.
class ScoreFile : public ::testing::Test {
protected:
    // The presenter goes in after the reset, so the reset cannot take it out again.
    void SetUp() override {
        quorbel::resetEngineContext();
        platform::ui::uiContext().reset();
        platform::ui::uiContext().presenter = &messages_;
    }
    // The UI context holds a plain pointer to messages_, so it is reset here, while that member
    // still exists.
    void TearDown() override {
        platform::ui::uiContext().reset();
        quorbel::resetEngineContext();
    }

    // A small score written as a file of that type.
    std::vector<std::uint8_t> writeSample(int type, ScoreFileBlocks& blocks) {
        CKvDoc doc;
        stream_fixture::buildSmallScore(doc);
        platform::ByteWriter out;
        // EXPECT rather than ASSERT: a function that returns a value cannot use the ASSERT macros.
        // After a failed write the caller still gets whatever bytes there are.
        EXPECT_EQ(WriteScoreFile(type, blocks, doc, out), 1);
        return out.take();
    }

    // Returns 1 for a score read and 0 for a failure. The type passed is Zmf whatever type the
    // bytes were written as, so the round trip of the Template and Kvc types also goes through
    // this call.
    int read(const std::vector<std::uint8_t>& bytes, ScoreFileBlocks& blocks, CKvDoc& doc) {
        platform::ByteReader in(bytes);
        return ReadScoreFile(blocks, doc, in, ScoreFileType::Zmf);
    }

    // The ids come in the order shown, repeats included. Comparing them with a one-element vector
    // therefore also proves that the message appeared exactly once.
    std::vector<std::uint32_t> shownIds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& m : messages_.shown) ids.push_back(m.stringId);
        return ids;
    }

    platform::ui::RecordingMessagePresenter messages_;
};

using score_file_fixture::asVersion;
using score_file_fixture::kTextAt;
using score_file_fixture::u16At;
using score_file_fixture::u32At;

// Makes three writes with a read between each: first, second, third. Contents are compared in full
// between the second and the third, while the first only has to match the second in size.
TEST_F(ScoreFile, WriteReadWriteGivesTheSameBytes) {
    for (const int type : {ScoreFileType::Template, ScoreFileType::Kvc, ScoreFileType::Zmf}) {
        ScoreFileBlocks blocks;
        blocks.setText(HeaderText::Title, "練習曲 Op.10");
        blocks.setText(HeaderText::Composer, "F. C.");
        blocks.documentText = "メモ";
        const auto first = writeSample(type, blocks);

        // Outer layout: header, text, summary with its counts and the font-table size.
        EXPECT_EQ(u32At(first, 0), kScoreHeaderBytes);
        // The magic stands 4 bytes into the header, which itself follows the 4-byte length word.
        // The version comes right after it, at byte 12.
        EXPECT_EQ(std::string(first.begin() + 8, first.begin() + 12), "SYMP");
        EXPECT_EQ(u16At(first, 12), 8246);
        const std::uint16_t n = u16At(first, kTextAt);
        EXPECT_EQ(n, 5);  // two CP932 characters of two bytes and the terminator
        // Here the 5 counted bytes follow the 2-byte count, so the summary begins 7 bytes after
        // kTextAt. An empty text is laid out differently: its count is 1 but no byte follows.
        const std::size_t summary = kTextAt + 2 + n;
        // The length 4 is given because the magic ends in a zero byte; without it the string would
        // stop after three characters.
        EXPECT_EQ(std::string(first.begin() + static_cast<std::ptrdiff_t>(summary), first.begin() + static_cast<std::ptrdiff_t>(summary + 4)),
                  std::string("KVC\0", 4));
        EXPECT_EQ(u32At(first, summary + 4), kScoreSummaryBytes);
        EXPECT_EQ(u16At(first, summary + 136), 1);
        EXPECT_EQ(u16At(first, summary + 138), 1);  // blocks on the first page
        EXPECT_EQ(u16At(first, summary + 140), 1);  // staves
        EXPECT_EQ(u16At(first, summary + 142), 2);  // measures
        // The summary repeats the version from the header, so a change of the written version
        // touches both places.
        EXPECT_EQ(u16At(first, summary + 786), 8246);

        ScoreFileBlocks readBlocks;
        CKvDoc doc;
        ASSERT_EQ(read(first, readBlocks, doc), 1) << type;
        EXPECT_TRUE(readBlocks.scoreReady);
        EXPECT_EQ(doc.m_bUndoOn, 1);
        EXPECT_EQ(doc.m_nLoadVersion, -1);
        EXPECT_EQ(readBlocks.text(HeaderText::Title), "練習曲 Op.10");
        EXPECT_EQ(readBlocks.documentText, "メモ");
        platform::ByteWriter again;
        ASSERT_EQ(WriteScoreFile(type, readBlocks, doc, again), 1);
        const auto second = again.take();
        // The engine stream gives ids afresh on the first read; compare a second round trip.
        ScoreFileBlocks thirdBlocks;
        CKvDoc thirdDoc;
        ASSERT_EQ(read(second, thirdBlocks, thirdDoc), 1);
        platform::ByteWriter third;
        WriteScoreFile(type, thirdBlocks, thirdDoc, third);
        EXPECT_EQ(third.buffer(), second) << type;
        EXPECT_EQ(second.size(), first.size()) << type;
    }
    // Nothing clears the recorder inside the loop, so this covers the reads and writes of all
    // three types.
    EXPECT_TRUE(messages_.shown.empty());
}

// A reused document and header blocks must not carry anything from the file read before: fonts, the
// document picture, the header and its version, the undo history, the ready flag.
TEST_F(ScoreFile, FilesReadInARowGiveWhatEachGivesAlone) {
    // Each entry pairs a name for failure messages with the bytes of one file. The three differ in
    // what they could leave behind: picture, fonts and text, an old version number, or no header
    // at all.
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files;
    {
        ScoreFileBlocks blocks;
        blocks.setText(HeaderText::Title, "Rich");
        blocks.documentText = "memo";
        CKvDoc doc;
        stream_fixture::buildRichScore(doc);
        doc.m_FontDatas.GetFontNumber("Arial");
        doc.m_FontDatas.GetFontNumber("Courier New");
        platform::ByteWriter out;
        ASSERT_EQ(WriteScoreFile(ScoreFileType::Zmf, blocks, doc, out), 1);
        files.emplace_back("rich, with a picture and two fonts", out.take());
    }
    {
        ScoreFileBlocks blocks;
        CKvDoc doc;
        stream_fixture::buildSmallScore(doc);
        doc.m_FontDatas.GetFontNumber("Times New Roman");
        platform::ByteWriter out;
        ASSERT_EQ(WriteScoreFile(ScoreFileType::Zmf, blocks, doc, out), 1);
        const auto bytes = out.take();
        // Version 8207 lies below the limits of the upgrade steps tested in UpgradeMatrix, so a
        // version left over from this file would change how the next one is read. asVersion works
        // on its own copy, and bytes stays whole for the headerless file.
        files.emplace_back("small, older version", asVersion(bytes, 8207));
        // Cutting kTextAt + 2 bytes removes the length word, the header and the text count. That
        // is enough only because this text is empty and has no bytes of its own.
        files.emplace_back("small, headerless", std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(kTextAt + 2), bytes.end()));
    }
    // Reads into the blocks and document it is given, without clearing them first, and returns
    // what they save as. Any remainder of an earlier file that reaches the output shows up as
    // different bytes.
    const auto readAndWrite = [&](ScoreFileBlocks& blocks, CKvDoc& doc, const std::vector<std::uint8_t>& bytes) {
        EXPECT_EQ(read(bytes, blocks, doc), 1);
        EXPECT_EQ(doc.closedStepCount(), 0);  // a freshly opened score has no history
        EXPECT_EQ(doc.m_bUndoOn, 1);
        platform::ByteWriter out;
        EXPECT_EQ(WriteScoreFile(ScoreFileType::Zmf, blocks, doc, out), 1);
        return out.take();
    };
    // Runs all nine ordered pairs, a file followed by itself included. The reference is the same
    // second file read into fresh objects.
    for (const auto& [secondName, second] : files) {
        ScoreFileBlocks aloneBlocks;
        CKvDoc aloneDoc;
        const auto alone = readAndWrite(aloneBlocks, aloneDoc, second);
        for (const auto& [firstName, first] : files) {
            ScoreFileBlocks blocks;
            CKvDoc doc;
            // The returned bytes are not needed: this call is here to fill the objects before the
            // second read.
            readAndWrite(blocks, doc, first);
            EXPECT_EQ(readAndWrite(blocks, doc, second), alone) << firstName << ", then " << secondName;
        }
    }
    // A failed read leaves nothing ready to draw.
    ScoreFileBlocks blocks;
    CKvDoc doc;
    // A good read comes first and sets the ready flag, so the false below can only come from the
    // failed read that follows.
    readAndWrite(blocks, doc, files.front().second);
    auto damaged = files.front().second;
    damaged.resize(damaged.size() / 2);
    EXPECT_EQ(read(damaged, blocks, doc), 0);
    EXPECT_FALSE(blocks.scoreReady);
}

// Faces of the options record go through the substitution table on reading: a face filling all 32
// bytes, and a substitute longer than its source, stay inside the field.
TEST_F(ScoreFile, OptionFacesStayInTheirField) {
    // The first face fills the field with 32 characters and leaves no room for a terminator, so 31
    // are expected back. The second is stored in 8 bytes and its substitute takes 11, which still
    // fits.
    const struct {
        const char* name;
        std::string stored;
        std::string expected;
    } cases[] = {
        {"32 bytes, no terminator", std::string(32, 'F'), std::string(31, 'F')},
        {"substitute longer than its source", "\xF5\xD5\xF0\xDB\xF3\x80\xF6\xB1", "PIC Myongzo"},
    };
    for (const auto& c : cases) {
        ScoreFileBlocks blocks;
        CKvDoc source;
        stream_fixture::buildSmallScore(source);
        LOGFONTA& face = source.m_CtrlTool.fonts_[0];
        // The face is copied straight into the field so that it can lack a terminator. Clearing
        // first ends the shorter face with zeros; a stored face must not exceed LF_FACESIZE bytes.
        std::memset(face.lfFaceName, 0, LF_FACESIZE);
        std::memcpy(face.lfFaceName, c.stored.data(), c.stored.size());
        platform::ByteWriter out;
        ASSERT_EQ(WriteScoreFile(ScoreFileType::Zmf, blocks, source, out), 1);
        ScoreFileBlocks readBlocks;
        CKvDoc doc;
        ASSERT_EQ(read(out.take(), readBlocks, doc), 1) << c.name;
        EXPECT_EQ(doc.m_CtrlTool.fonts_[0].faceName(), c.expected) << c.name;
    }
}

// An empty text still counts its terminator, so the count is 1, yet no text byte is written. The
// summary therefore starts directly after the 2-byte count.
TEST_F(ScoreFile, EmptyTextAndEmptyFontTable) {
    ScoreFileBlocks blocks;
    const auto bytes = writeSample(ScoreFileType::Zmf, blocks);
    EXPECT_EQ(u16At(bytes, kTextAt), 1);
    const std::size_t summary = kTextAt + 2;
    EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(summary), bytes.begin() + static_cast<std::ptrdiff_t>(summary + 3)), "KVC");
    // The table's size is read from the file and added to the offset below, so the check holds
    // whatever an empty table takes up.
    const std::uint32_t fonts = u32At(bytes, summary + 788);
    CKvDoc doc;
    platform::ByteWriter options;
    // A fresh document writes its options separately, and the first four bytes of that record are
    // what the file must contain at the computed offset.
    doc.m_CtrlTool.Write(options);
    // The options record starts with its length word right after the summary and the font table.
    EXPECT_EQ(u32At(bytes, summary + kScoreSummaryBytes + fonts), u32At(options.buffer(), 0));
}

// The document is complete, so the type alone causes the refusal. It must come before any output:
// the writer stays at zero bytes.
TEST_F(ScoreFile, NonNativeTypesWriteNothing) {
    for (const int type : {1, 5}) {
        ScoreFileBlocks blocks;
        CKvDoc doc;
        stream_fixture::buildSmallScore(doc);
        platform::ByteWriter out;
        EXPECT_EQ(WriteScoreFile(type, blocks, doc, out), 0) << type;
        EXPECT_EQ(out.size(), 0u) << type;
    }
}

TEST_F(ScoreFile, FileWithoutHeaderReadsFromTheStart) {
    ScoreFileBlocks blocks;
    const auto full = writeSample(ScoreFileType::Zmf, blocks);
    // The text is empty, so dropping the header and the 2-byte count leaves a file that begins
    // with the summary.
    const std::vector<std::uint8_t> headerless(full.begin() + static_cast<std::ptrdiff_t>(kTextAt + 2), full.end());
    ScoreFileBlocks readBlocks;
    CKvDoc doc;
    ASSERT_EQ(read(headerless, readBlocks, doc), 1);
    EXPECT_EQ(doc.mainSystem()->GetMeasNum(), 2);
    EXPECT_TRUE(readBlocks.documentText.empty());
}

// Byte 8 is the first character of the header's magic. Once it no longer matches, the old header
// bytes are taken for score data, and the read ends with the damage message, not the one about
// versions.
TEST_F(ScoreFile, ForeignHeaderMagicIsReadAsHeaderless) {
    ScoreFileBlocks blocks;
    auto bytes = writeSample(ScoreFileType::Zmf, blocks);
    bytes[8] = 'X';
    ScoreFileBlocks readBlocks;
    CKvDoc doc;
    EXPECT_EQ(read(bytes, readBlocks, doc), 0);
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgScoreFileDamaged});
}

// 8247 is the first value above the written 8246, and 0x7FFF is the largest a signed 16-bit
// version can hold.
TEST_F(ScoreFile, NewerVersionsAreRefused) {
    for (const std::uint16_t version : {std::uint16_t{8247}, std::uint16_t{9000}, std::uint16_t{0x7FFF}}) {
        messages_.shown.clear();
        ScoreFileBlocks blocks;
        auto bytes = writeSample(ScoreFileType::Zmf, blocks);
        // The low byte comes first: 8247 is 0x2037, stored as 0x37, 0x20.
        bytes[12] = static_cast<std::uint8_t>(version);
        bytes[13] = static_cast<std::uint8_t>(version >> 8);
        ScoreFileBlocks readBlocks;
        CKvDoc doc;
        // The document starts with a score in it, so the missing system and the page count of 0
        // below show that a refused read also empties what was there.
        doc.CreateDocument(1, 1, 1, 4, 4);
        EXPECT_EQ(read(bytes, readBlocks, doc), 0) << version;
        EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgScoreFileTooNew}) << version;
        EXPECT_EQ(doc.mainSystem(), nullptr) << version;
        EXPECT_EQ(doc.GetPageNum(), 0) << version;
    }
    // Compared as signed: 0x8000 and above are old versions, not new ones.
    ScoreFileBlocks blocks;
    auto bytes = writeSample(ScoreFileType::Zmf, blocks);
    // Only the high byte changes: 8246 is 0x2036, so the version becomes 0x8036, which is -32714
    // as a signed value.
    bytes[13] = 0x80;
    messages_.shown.clear();
    ScoreFileBlocks readBlocks;
    CKvDoc doc;
    // The result is ignored, since this part only rules out the message about a newer version.
    read(bytes, readBlocks, doc);
    const std::vector<std::uint32_t> shown = shownIds();
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), kMsgScoreFileTooNew) == shown.end());
}

// Tries every length from 0 up to one byte short of the whole file. Each must fail with a single
// damage message, which also means that the last byte of a file is needed. The text is not empty,
// so some cuts fall inside it.
TEST_F(ScoreFile, EveryTruncationFailsCleanly) {
    ScoreFileBlocks blocks;
    blocks.documentText = "text";
    const auto bytes = writeSample(ScoreFileType::Zmf, blocks);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        messages_.shown.clear();
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        ScoreFileBlocks readBlocks;
        CKvDoc doc;
        ASSERT_EQ(read(cut, readBlocks, doc), 0) << n;
        EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgScoreFileDamaged}) << n;
    }
}

// A document text longer than its 16-bit count is cut at a whole character, not wrapped (65535 bytes
// would have written a count of 0 and lost the text).
TEST_F(ScoreFile, LongDocumentTextIsCutAtAWholeCharacter) {
    // The count includes the terminator, so 65535 bytes would need 65536, which wraps to 0 in 16
    // bits. The lengths step across the limit one by one, and 70000 lies well past it.
    for (const std::size_t ascii : {std::size_t{65532}, std::size_t{65533}, std::size_t{65534}, std::size_t{65535}, std::size_t{70000}}) {
        ScoreFileBlocks blocks;
        blocks.documentText = std::string(ascii, 'a') + "メ";
        const auto bytes = writeSample(ScoreFileType::Zmf, blocks);
        ScoreFileBlocks readBlocks;
        CKvDoc doc;
        ASSERT_EQ(read(bytes, readBlocks, doc), 1) << ascii;
        // The last character takes two bytes in the file's CP932, hence the 2. If both fit, the
        // text comes back whole; if only one would fit, the character is dropped entirely, and
        // letters beyond the limit are cut too.
        const std::string expected =
            ascii <= kMaxDocumentTextBytes - 2 ? std::string(ascii, 'a') + "メ" : std::string(std::min(ascii, kMaxDocumentTextBytes), 'a');
        EXPECT_EQ(readBlocks.documentText, expected) << ascii;
    }
}

// The size word is overwritten with 0x7FFFFFFF, low byte first, far more than the file holds. The
// text is empty, so the summary starts at kTextAt + 2 and the word stands 788 bytes into it.
TEST_F(ScoreFile, FontTableSizeBeyondTheFileIsRefused) {
    ScoreFileBlocks blocks;
    auto bytes = writeSample(ScoreFileType::Zmf, blocks);
    const std::size_t at = kTextAt + 2 + 788;
    bytes[at] = bytes[at + 1] = bytes[at + 2] = 0xFF;
    bytes[at + 3] = 0x7F;
    ScoreFileBlocks readBlocks;
    CKvDoc doc;
    EXPECT_EQ(read(bytes, readBlocks, doc), 0);
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgScoreFileDamaged});
}

// The upgrade steps by file version: colour table (8208 and below), tremolo flags (below 8209), per-voice
// pan (8210 and below).
TEST_F(ScoreFile, UpgradeMatrix) {
    struct Case {
        std::int16_t version;
        bool colours, tremoloCleared, pan;
    };
    // The versions sit on both sides of each limit: between 8208 and 8209 the colour and tremolo
    // steps stop applying, between 8210 and 8211 the pan step does.
    for (const Case& c : {Case{8207, true, true, true}, Case{8208, true, true, true}, Case{8209, false, false, true},
                          Case{8210, false, false, true}, Case{8211, false, false, false}}) {
        ScoreFileBlocks blocks;
        CKvDoc source;
        stream_fixture::buildSmallScore(source);
        // The colour and the pan of 10 differ from what the upgrade puts there, white and 64.
        // Finding white or 64 after the read thus tells that the step ran.
        source.m_CtrlTool.palette_[1] = RGB(1, 2, 3);
        source.mainSystem()->GetStaff(0)->m_abyPan[3] = 10;
        // A tremolo made whole (notes and symbol): loading keeps it unless the version clears the flags.
        CKvMsg* first = source.mainSystem()->GetMeas(0, 0)->GetMsg(0);
        first->BindByTremolo(1);
        // Without a bound tremolo the flag would be clear in every version, and the check for
        // cleared flags would prove nothing.
        ASSERT_NE(first->GetTremolo(), nullptr);
        platform::ByteWriter out;
        ASSERT_EQ(WriteScoreFile(ScoreFileType::Zmf, blocks, source, out), 1);
        // Changing the number alone would not do: asVersion also removes the options blocks that
        // version did not have, so the data after them stands where the reader expects it.
        const auto bytes = asVersion(out.take(), c.version);
        ScoreFileBlocks readBlocks;
        CKvDoc doc;
        ASSERT_EQ(read(bytes, readBlocks, doc), 1) << c.version;
        EXPECT_EQ(doc.m_CtrlTool.palette_[1] == RGB(255, 255, 255), c.colours) << c.version;
        EXPECT_EQ(doc.mainSystem()->GetStaff(0)->m_abyPan[3] == 64, c.pan) << c.version;
        const CKvMsg* note = doc.mainSystem()->GetMeas(0, 0)->GetMsg(0);
        EXPECT_EQ((note->m_wFlags & MsgFlag::TremoloStart) == 0, c.tremoloCleared) << c.version;
        EXPECT_EQ(doc.m_nLoadVersion, -1);
    }
}

// A file older than 8208 keeps its measures as they are: every measure record reads back as from the same
// file of the current version (the measure values those files had cleared live in bytes the reader
// skips), and the score saves and reads again.
TEST_F(ScoreFile, FileOfVersion8207LoadsAndSavesItsMeasures) {
    ScoreFileBlocks blocks;
    CKvDoc source;
    stream_fixture::buildRichScore(source);
    CKvMeas& meas = *source.mainSystem()->GetMeas(0, 1);
    // Values other than zero, so that a field cleared or skipped on loading shows up in the
    // compared records.
    meas.m_wReserved5 = 0x1234;
    meas.m_wReserved6 = 0x5678;
    meas.m_byReserved4 = 9;
    meas.m_byEndingNo = 2;
    platform::ByteWriter out;
    ASSERT_EQ(WriteScoreFile(ScoreFileType::Zmf, blocks, source, out), 1);
    const auto current = out.take();
    // The 96-byte record of every measure of every staff, after a read of bytes.
    const auto measureRecords = [&](const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& saved) {
        // Returns the records of the score just read, and passes its new save out through saved,
        // so that the result of an old file can be read once more.
        std::vector<std::vector<std::uint8_t>> records;
        ScoreFileBlocks readBlocks;
        CKvDoc doc;
        EXPECT_EQ(read(bytes, readBlocks, doc), 1);
        CKvSystem& system = *doc.mainSystem();
        for (short s = 0; s < system.GetStaffNum(); ++s)
            for (const auto& m : system.GetStaff(s)->measures()) {
                platform::ByteWriter record;
                EXPECT_EQ(m->Write(record), 1);
                const auto& b = record.buffer();
                // The record is taken from the end of what the measure writes, so bytes written
                // ahead of it do not count.
                records.emplace_back(b.end() - static_cast<std::ptrdiff_t>(kMeasRecordBytes), b.end());
            }
        platform::ByteWriter again;
        EXPECT_EQ(WriteScoreFile(ScoreFileType::Zmf, readBlocks, doc, again), 1);
        saved = again.take();
        return records;
    };
    std::vector<std::uint8_t> savedCurrent, savedOld, unused;
    const auto fromCurrent = measureRecords(current, savedCurrent);
    const auto fromOld = measureRecords(asVersion(current, 8207), savedOld);
    // The fixed count keeps the comparisons below from passing on two empty lists.
    ASSERT_EQ(fromCurrent.size(), 16u);
    EXPECT_EQ(fromOld, fromCurrent);
    // Reads the file saved from the old one: its measures must survive the upgrade and the save
    // that follows.
    EXPECT_EQ(measureRecords(savedOld, unused), fromCurrent);
}

// Saves a good file, then makes the same document impossible to write and saves to the same path.
// The failed save must report false, leave the old file at its size and add nothing to the folder.
TEST_F(ScoreFile, SavingKeepsThePreviousFileWhenWritingFails) {
    partivona::testing::TempFolders folders;
    const std::string path = folders.folders.dataFolder + "/song.zmf";
    ScoreFileBlocks blocks;
    CKvDoc doc;
    stream_fixture::buildSmallScore(doc);
    ASSERT_TRUE(SaveScoreFile(path, ScoreFileType::Zmf, blocks, doc));
    const auto size = std::filesystem::file_size(path);
    ScoreFileBlocks readBlocks;
    CKvDoc readDoc;
    ASSERT_EQ(LoadScoreFile(path, readBlocks, readDoc, ScoreFileType::Zmf), 1);

    // A score whose stream cannot be made (a measure with too many symbols) is not saved.
    for (int i = 0; i < 300; ++i) stream_fixture::addSymbol(*doc.mainSystem()->GetMeas(0, 1), MsgKind::Mark, static_cast<short>(i));
    EXPECT_FALSE(SaveScoreFile(path, ScoreFileType::Zmf, blocks, doc));
    EXPECT_EQ(std::filesystem::file_size(path), size);
    // One entry means that the failed save left no partial or temporary file beside the score.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders.folders.dataFolder), std::filesystem::directory_iterator{}), 1);
    // Uses readDoc, which was loaded before the extra symbols were added to doc, so the missing
    // folder is the reason this save fails.
    EXPECT_FALSE(SaveScoreFile(folders.folders.dataFolder + "/missing/x.zmf", ScoreFileType::Zmf, blocks, readDoc));
    EXPECT_EQ(LoadScoreFile(folders.folders.dataFolder + "/none.zmf", readBlocks, readDoc, ScoreFileType::Zmf), 0);
}

}  // namespace
