// Accompaniment patterns are score files saved by the program: the engine's pattern reader reads what the
// program's writer writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/score_file.h"
#include "engine/harmony/rtm_data.h"
#include "engine/harmony/tests/rtm_fixture.h"
#include "engine/model/engine_context.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace {

using namespace partivona;

// Puts pattern files into a temporary rhythm folder and records the messages the reader shows,
// with the engine and UI contexts reset around every test because they are shared by the process.
class RhythmPatternFile : public ::testing::Test {
protected:
    void SetUp() override {
        quorbel::resetEngineContext();
        platform::ui::uiContext().reset();
        // Has to follow the reset, which would drop the presenter again. TearDown resets the
        // context once more so that it does not keep a pointer to a member of a finished test.
        platform::ui::uiContext().presenter = &messages_;
        std::string pattern = (std::filesystem::temp_directory_path() / "partivona-rhythm-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The reader finds patterns below this directory, in the same default rhythm folder that
        // put() writes to.
        quorbel::engineContext().globals.szCurDirectory = root_.string();
        std::filesystem::create_directories(root_ / kDefaultRhythmFolder);
    }
    void TearDown() override {
        platform::ui::uiContext().reset();
        quorbel::resetEngineContext();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // The test pattern as the program saves it.
    std::vector<std::uint8_t> programFile(bool headered) {
        CKvDoc doc;
        rtm_fixture::buildPattern(doc);
        ScoreFileBlocks blocks;
        platform::ByteWriter out;
        EXPECT_EQ(WriteScoreFile(ScoreFileType::Zmf, blocks, doc, out), 1);
        std::vector<std::uint8_t> bytes = out.take();
        if (!headered) {
            // Without the header the file starts at the summary. The cut covers the 4 leading
            // bytes, the header, a two-byte little-endian length and the text itself: length bytes
            // 05 01 mean 5 + 256 = 261 bytes of text. A length of 0 or 1 means that no text
            // follows, so only the length word goes.
            const std::size_t text = 4 + kScoreHeaderBytes;
            const std::size_t textBytes = bytes[text] | bytes[text + 1] << 8;
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text + 2 + (textBytes > 1 ? textBytes : 0)));
        }
        return bytes;
    }
    // Replaces a file of the same name, which lets the loops below reuse one name for every
    // variant.
    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(root_ / kDefaultRhythmFolder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::uint32_t> shownIds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& m : messages_.shown) ids.push_back(m.stringId);
        return ids;
    }

    platform::ui::RecordingMessagePresenter messages_;
    std::filesystem::path root_;
};

// The expected data comes from bytes the fixture builds in memory, so the program's writer is
// checked against an independent source, both with the file header and without it.
TEST_F(RhythmPatternFile, ReadsWhatTheProgramWrites) {
    CKvDoc reference;
    rtm_fixture::buildPattern(reference);
    CRtmData expected;
    ASSERT_EQ(expected.ReadRtmBytes(rtm_fixture::nativeBytes(reference, kScoreFileVersion, true)), 1);

    for (const bool headered : {true, false}) {
        put("pattern.zmf", programFile(headered));
        CRtmData data;
        ASSERT_EQ(data.ReadRtmData("Pop", {"8 Beat", "pattern.zmf"}), 1) << headered;
        EXPECT_EQ(data.measureCount(), 2) << headered;
        EXPECT_EQ(data.events(), expected.events()) << headered;
        EXPECT_EQ(data.staffInfos(), expected.staffInfos()) << headered;
    }
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(RhythmPatternFile, RefusesForeignAndNewerFiles) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> messages;
    };
    std::vector<std::uint8_t> foreign = programFile(false);
    // The headerless form is used because its first four bytes are the magic that is being
    // replaced here.
    std::memcpy(foreign.data(), "MThd", 4);
    std::vector<std::uint8_t> newer = programFile(true);
    newer[12] = static_cast<std::uint8_t>(kScoreFileVersion + 1);  // the header's version word
    std::vector<std::uint8_t> newerSummary = programFile(false);
    // The offset counts from the start of the headerless file and reaches the summary's version,
    // so it has to move if the fields before it change.
    newerSummary[786] = static_cast<std::uint8_t>(kScoreFileVersion + 1);
    const std::vector<Case> cases = {
        {"foreign magic", foreign, {kMsgScoreFileTooNew}},
        {"header of a newer version", newer, {kMsgScoreFileTooNew}},
        {"summary of a newer version", newerSummary, {kMsgScoreFileTooNew}},
    };
    for (const Case& c : cases) {
        messages_.shown.clear();
        put("pattern.zmf", c.bytes);
        CRtmData data;
        // Starts with an old event in place, so the empty check below shows that a refused read
        // clears earlier data and does not merely add nothing.
        data.m_arrEvents = {tagMidiMsg{}};
        EXPECT_EQ(data.ReadRtmData("Pop", {"p", "pattern.zmf"}), 0) << c.name;
        EXPECT_FALSE(data.isLoaded()) << c.name;
        EXPECT_TRUE(data.events().empty() && data.staffInfos().empty()) << c.name;
        EXPECT_EQ(shownIds(), c.messages) << c.name;
    }

    messages_.shown.clear();
    CRtmData missing;
    // A file that is not there fails with the same 0 as a refused one, but shows no message.
    EXPECT_EQ(missing.ReadRtmData("Pop", {"p", "gone.zmf"}), 0);
    EXPECT_TRUE(messages_.shown.empty());
}

}  // namespace
