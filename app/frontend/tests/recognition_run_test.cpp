// The recognition result, the page preparation, the two workers and the error dialog, run through the real
// recognition frame with scripted stages (scripted_recognition.h) and real engine documents and files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/frontend/error_dlg.h"
#include "app/frontend/frontend_state.h"
#include "app/frontend/load_sem.h"
#include "app/frontend/page_preparation.h"
#include "app/frontend/qt_recognition_events.h"
#include "app/frontend/recognition_result.h"
#include "app/frontend/recognize_workers.h"
#include "app/frontend/tests/qt_test_environment.h"
#include "app/frontend/tests/scripted_recognition.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/ui/message_box.h"
#include "recognition/frame/pattern_data.h"

namespace {

using namespace partivona;
using partivona::testing::RecognitionScript;
using partivona::testing::ScriptedRun;

using QtEnvironment = partivona::testing::QtTestEnvironment<QApplication>;
// AddGlobalTestEnvironment runs from this initializer, before main, and GoogleTest takes ownership
// of the object, so the pointer must never be deleted here. The constant exists to make the call
// happen during static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("app_frontend_run_tests"));

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

// A path that cannot be opened gives an empty vector, not an error, so callers see a wrong size in
// their checks.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A page image of that size with some ink.
RecognitionImage pageImage(int width, int height = 40) {
    // The loop index goes straight into the pixel array, so the ink lies in row 0 alone, at x = 0,
    // 7, 14 and so on. The bilevel gamma test counts on exactly this pattern.
    RecognitionImage image;
    image.image = platform::image::makeImage(width, height, kWhite);
    for (int x = 0; x < width; x += 7) image.image.pixels[static_cast<std::size_t>(x)] = kBlack;
    return image;
}

// Events queued for an object of the test thread are delivered only while that thread runs its
// event loop. The tests therefore wait here for a worker's end and join it afterwards, and they
// assert on the result to tell an end from a timeout.
bool pumpUntil(const std::function<bool()>& done) {
    return partivona::testing::pumpUntil(done, partivona::testing::kHangSeconds);
}

// While it lives, no file of this process may grow past the given size, as on a disk that is full: a write
// past it fails (EFBIG, the signal ignored) for root too.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because SIGXFSZ ends the process by default.
    // Only the soft limit is lowered; the hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    // The limit goes back up before the old handler returns, so no write can meet the lowered
    // limit while the signal is deadly again.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another object's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// Collects progress events on the test (user-interface) thread.
class ProgressLog : public QObject {
public:
    // The values are copied out because Qt deletes a posted event once it has been delivered.
    struct Post {
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    // The type test comes first because the cast below is unchecked; other events go on to
    // QObject, which needs them for its own work such as timers and deferred deletion.
    bool event(QEvent* e) override {
        if (e->type() != RecognitionProgressEvent::eventType()) return QObject::event(e);
        const auto* p = static_cast<RecognitionProgressEvent*>(e);
        posts.push_back({p->message, p->wParam, p->lParam});
        return true;
    }
    // Looks at the last post only, so it holds from the arrival of the end post for as long as
    // nothing follows it.
    bool ended() const { return !posts.empty() && posts.back().wParam == kWizardDone; }
    std::vector<Post> posts;
};

// The state with a scripted engine, a fresh result and the test's own application side.
class FrontEnd : public ::testing::Test {
protected:
    // The state is reset first and filled afterwards, so nothing set here is lost to the reset.
    // Messages go to the recording presenter, which lets tests read their text and keeps a modal
    // box from stopping the run.
    void SetUp() override {
        QtEnvironment::useForEngine();
        platform::ui::uiContext().presenter = &messages_;
        state_.reset();
        pattern_.assign(recognition::kPatternBufferBytes, 0);
        state_.engine.PatternBuffer = pattern_;
        // The stages work from the fixture's script_, so a test may change the script after SetUp
        // and between runs, and the next run follows it.
        state_.stages = &partivona::testing::ScriptedStages(script_);
        state_.CurrentRecognitionResult = std::make_unique<RecognitionResult>();
        // The process id and the test's name are both part of the folder, so test processes
        // running side by side do not share files.
        dir_ = std::filesystem::temp_directory_path() /
               ("frontend-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // The global presenter points into this fixture and has to be cleared before the fixture is
    // destroyed. The folder gets its owner rights back before the removal, since entries cannot be
    // deleted from a folder that is not writable.
    void TearDown() override {
        state_.reset();
        platform::ui::uiContext().presenter = nullptr;
        quorbel::engineContext().makeScreenDC = nullptr;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir_);
    }
    // One engine run of the script, added to the result as the wizard worker would.
    void recognisePage(std::int32_t scale = 100) {
        // The order matters: AddRecognizedPage needs the engine's output, and ResetRecognizer
        // empties it. ASSERT_EQ leaves only this helper, so after a failed run no page is added
        // and the calling test continues with its own checks.
        ASSERT_EQ(recognition::RecognizeImage(state_.engine, *state_.stages), 1);
        AddRecognizedPage(state_, scale);
        recognition::ResetRecognizer(state_.engine, *state_.stages);
    }
    // Looks up the current result on every call. A reference kept from here dangles once a test
    // puts a new RecognitionResult in place, so call it again after that.
    CKvDoc& doc() { return *state_.CurrentRecognitionResult->document(); }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    FrontendState state_;
    RecognitionScript script_;
    std::vector<std::uint8_t> pattern_;
    platform::ui::RecordingMessagePresenter messages_;
    std::filesystem::path dir_;
};

// ---- The result ----------------------------------------------------------------------------------------

TEST_F(FrontEnd, BlocksPerPageIsTheLargestSystemCountOfTheRun) {
    // The largest count stands in the middle, so neither the first page's value nor the last one's
    // could pass for the maximum of 6.
    script_.systemsPerPage = {4, 6, 5};
    for (int i = 0; i < 3; ++i) recognisePage();
    EXPECT_EQ(doc().GetPageNum(), 3);
    EXPECT_EQ(doc().m_pFileInfo->blocksPerPage_, 6);
    ASSERT_EQ(state_.appDefault.pages.size(), 3u);
    EXPECT_EQ(state_.CurrentRecognitionResult->builders().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Each page's builder is owned by appDefault.pages, while the result lists the same
        // objects by address and in the same order.
        const CLoadSem& page = *state_.appDefault.pages[i];
        EXPECT_EQ(page.m_pDoc, &doc());
        EXPECT_EQ(page.m_nPageNumber, static_cast<std::int32_t>(i));
        EXPECT_EQ(state_.CurrentRecognitionResult->builders()[i], &page);
    }

    // The old pages point to the old document, so they are dropped before the result that owns it
    // is replaced.
    state_.appDefault.clear();
    state_.CurrentRecognitionResult = std::make_unique<RecognitionResult>();
    script_.systemsPerPage = {3};
    // The script counts the pages it has produced; back at 0, the next run reads the new one-entry
    // list from its start.
    script_.pagesWritten = 0;
    recognisePage();
    EXPECT_EQ(doc().m_pFileInfo->blocksPerPage_, 3) << "not the fresh document's 10";
}

// A page that prints no time signature keeps the one in force at the end of the page before; one that
// prints its own takes it.
TEST_F(FrontEnd, TimeSignatureInForceCarriesToTheNextPages) {
    script_.timePerPage = {1123, 0, 1034};  // 12/8, none, 3/16
    script_.headDots = 1;                   // the measures fill the 12/8 they stand under
    for (int i = 0; i < 3; ++i) recognisePage();
    ASSERT_EQ(doc().GetPageNum(), 3);
    // Page 1 prints nothing and must repeat page 0's 12/8 with own = false; page 2 must switch to
    // its own 3/16.
    const struct {
        int page, beats, unit;
        bool own;
    } cases[] = {{0, 12, 8, true}, {1, 12, 8, false}, {2, 3, 16, true}};
    for (const auto& c : cases) {
        const CKvPage& page = *doc().GetPage(static_cast<short>(c.page));
        for (short b = 0; b < page.GetBlockNum(); ++b) {
            const CKvBlock& block = *page.GetBlock(b);
            for (int k = 0; k < block.m_nMeasNum; ++k) {
                // Measures are numbered through the whole staff and not per block, so the k-th
                // measure of a block is found at m_nFirstMeas + k.
                const CKvMeas* meas = block.GetStaff(0)->GetMeas(block.m_nFirstMeas + k);
                ASSERT_NE(meas, nullptr);
                SCOPED_TRACE("page " + std::to_string(c.page) + " block " + std::to_string(b) + " measure " + std::to_string(k));
                EXPECT_EQ(meas->m_nBeats, c.beats);
                EXPECT_EQ(meas->m_nBeatUnit, c.unit);
                // The length of a measure, with 960 counts to a whole note: 12/8 gives 960 * 12 /
                // 8 = 1440 and 3/16 gives 960 * 3 / 16 = 180. The multiplication comes first, so
                // the integer division leaves no remainder.
                EXPECT_EQ(meas->m_nWholeCount, 4 * 240 * c.beats / c.unit);
                // A clear 0x10 bit marks a printed signature. It is expected once per page that
                // has its own, in the first measure of the first block; all other measures carry
                // the values without showing them.
                const bool printed = (meas->m_byTimeDisplay & 0x10) == 0;
                EXPECT_EQ(printed, c.own && b == 0 && k == 0);
            }
        }
    }
}

TEST_F(FrontEnd, OnlyThePaperWidthIsCarriedFromPageToPage) {
    // Stands in for the stored settings and answers just the two paper sizes. Every other key gets
    // the caller's fallback, so the margin and block count checked below are defaults.
    state_.appDefault.profile = [](const std::string& section, const std::string& key, std::int32_t fallback) {
        if (section != "Page Format") return fallback;
        if (key == "Size X") return 1820;
        if (key == "Size Y") return 2570;
        return fallback;
    };
    // The profile has to be in place before this call, which reads the paper size from it into
    // both the fresh document and the result.
    state_.CurrentRecognitionResult->ResetForRecognition(state_);
    EXPECT_EQ(doc().m_CtrlTool.paperWidth_, 1820);
    EXPECT_EQ(doc().m_CtrlTool.paperHeight_, 2570);
    EXPECT_EQ(doc().m_CtrlTool.margins_[3], 250);
    EXPECT_EQ(doc().m_CtrlTool.pageValues_[0], 0);
    EXPECT_EQ(doc().m_pFileInfo->blocksPerPage_, 10);
    EXPECT_EQ(state_.CurrentRecognitionResult->m_nPaperWidth, 1820);
    EXPECT_EQ(state_.appDefault.newScoreFlag, 0);

    recognisePage(120);
    const CLoadSem& first = *state_.appDefault.pages[0];
    EXPECT_EQ(state_.CurrentRecognitionResult->m_nPaperWidth, first.m_nPaperWidth);

    // 1999 differs from the profile's 1820, so finding it in the second builder shows that the
    // width travels through the result and is not read from the profile again.
    state_.CurrentRecognitionResult->m_nPaperWidth = 1999;  // as a builder would have changed it
    recognisePage(50);
    const CLoadSem& second = *state_.appDefault.pages[1];
    EXPECT_EQ(second.m_nPaperWidth, 1999);
    EXPECT_EQ(second.m_bAddLeftover, 1);
    EXPECT_EQ(state_.appDefault.scales, (std::vector<std::int32_t>{120, 50}));
    // The builders chose their own staff size and paper height: neither came from the page before.
    EXPECT_NE(first.m_nStaffSize, 0);
}

TEST_F(FrontEnd, WrittenFileLoadsWithTheRunsPages) {
    script_.systemsPerPage = {2, 3};
    recognisePage();
    recognisePage();
    const std::string file = path("run.zmf");
    // The call reports success only through ResultWrittenFlag and failure also through a message,
    // hence the checks on both.
    WriteRecognitionResult(state_, file);
    ASSERT_EQ(state_.ResultWrittenFlag, 1);
    EXPECT_TRUE(messages_.shown.empty());

    const std::vector<std::uint8_t> bytes = readBytes(file);
    // Ends the test on a file that is too short, before the unchecked reads below index into it.
    ASSERT_GT(bytes.size(), 4 + kScoreHeaderBytes + 2 + kScoreSummaryBytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4 + 4, 4), "SYMP");
    // Reads a 16-bit value with its low byte first: the bytes 0x36 0x20 give 0x2036, which is
    // 8246. The shift binds tighter than the bitwise or, so no parentheses are needed.
    const auto u16 = [&bytes](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(u16(4 + 8), 8246);
    // The offsets follow the file's layout: 4 bytes, the header, a two-byte field at n, then the
    // summary. The version 8246 is stored twice, at offset 8 of the header and at offset 786 of
    // the summary.
    const std::size_t n = 4 + kScoreHeaderBytes;
    EXPECT_EQ(u16(n), 1) << "no document text";
    const std::size_t summary = n + 2;
    EXPECT_EQ(u16(summary + 136), 1);
    EXPECT_EQ(u16(summary + 138), 2) << "blocks of page 0";
    EXPECT_EQ(u16(summary + 140), 1) << "staves";
    EXPECT_EQ(u16(summary + 786), 8246);

    ScoreFileBlocks blocks;
    CKvDoc loaded;
    // Reading the file back checks the writer against the loader, not just against the fixed
    // offsets above.
    ASSERT_EQ(LoadScoreFile(file, blocks, loaded, ScoreFileType::Zmf), 1);
    EXPECT_EQ(blocks.headerVersion(), 8246);
    EXPECT_TRUE(blocks.documentText.empty());
    EXPECT_EQ(loaded.GetPageNum(), 2);
    EXPECT_EQ(loaded.GetPage(0)->GetBlockNum(), 2);
    EXPECT_EQ(loaded.GetPage(1)->GetBlockNum(), 3);
    EXPECT_EQ(loaded.mainSystem()->GetStaffNum(), 1);
    EXPECT_EQ(loaded.mainSystem()->GetMeasNum(), doc().mainSystem()->GetMeasNum());
    EXPECT_EQ(u16(summary + 142), static_cast<std::uint16_t>(loaded.mainSystem()->GetMeasNum()));
    // The larger of the two pages' counts, 2 and 3, survives the round trip.
    EXPECT_EQ(loaded.m_pFileInfo->blocksPerPage_, 3);

    // A second run writes a file of its own pages only.
    state_.CurrentRecognitionResult = std::make_unique<RecognitionResult>();
    script_.systemsPerPage = {1};
    script_.pagesWritten = 0;
    recognisePage();
    WriteRecognitionResult(state_, path("second.zmf"));
    ASSERT_EQ(state_.ResultWrittenFlag, 1);
    CKvDoc second;
    ASSERT_EQ(LoadScoreFile(path("second.zmf"), blocks, second, ScoreFileType::Zmf), 1);
    EXPECT_EQ(second.GetPageNum(), 1);
    EXPECT_EQ(second.GetPage(0)->GetBlockNum(), 1);
}

// The scripted page holds one chord symbol; it has to be found among the messages of the built
// document before the write is tried.
TEST_F(FrontEnd, FixtureChordSymbolReachesTheFile) {
    recognisePage();
    int chords = 0;
    for (long m = 0; m < doc().mainSystem()->GetMeasNum(); ++m) {
        // A measure may be null; the inner loop's condition tests it before asking for its message
        // count.
        CKvMeas* meas = doc().mainSystem()->GetStaff(0)->GetMeas(m);
        for (short i = 0; meas && i < meas->GetMsgNum(); ++i)
            if (meas->GetMsg(i) && meas->GetMsg(i)->m_nKind == MsgKind::ChordSymbol) ++chords;
    }
    EXPECT_EQ(chords, 1);
    WriteRecognitionResult(state_, path("chord.zmf"));
    EXPECT_EQ(state_.ResultWrittenFlag, 1);
}

TEST_F(FrontEnd, FailedWritesKeepTheOldFileAndClearTheFlag) {
    recognisePage();
    const std::string readOnly = path("locked.zmf");
    // The unnamed stream closes at the end of the statement, so the three bytes are on disk before
    // the permissions change.
    std::ofstream(readOnly) << "old";
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    // Set to 1 on purpose: only a flag that starts as set can show that a failed write clears it.
    // The later cases do the same.
    state_.ResultWrittenFlag = 1;
    WriteRecognitionResult(state_, readOnly);
    EXPECT_EQ(state_.ResultWrittenFlag, 0);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, kResultReadOnlyText);
    EXPECT_EQ(messages_.shown[0].caption, "Partivona 2.1");
    EXPECT_EQ(readBytes(readOnly).size(), 3u) << "nothing written";

    // A disk that fills up halfway through the write: the second text; the previous file stays as it was
    // and no temporary file is left beside it.
    const std::filesystem::path full = dir_ / "full";
    // A folder of its own lets the entry count below speak for this one file; a temporary file
    // left behind would make it 2.
    std::filesystem::create_directories(full);
    const std::string inside = (full / "run.zmf").string();
    std::ofstream(inside) << "previous";
    state_.ResultWrittenFlag = 1;
    {
        // The limit of 16 bytes lies above the 8 bytes of the old content and far below a score
        // file, so the write starts and then breaks off. The inner block lifts the limit again
        // before the test goes on.
        const FileSizeLimit diskFull(16);
        WriteRecognitionResult(state_, inside);
    }
    EXPECT_EQ(state_.ResultWrittenFlag, 0);
    ASSERT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(messages_.shown[1].text, kResultOpenFailedText);
    const std::vector<std::uint8_t> previous{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};
    EXPECT_EQ(readBytes(inside), previous);
    // Counts the folder's entries by walking from its first to the end iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(full), std::filesystem::directory_iterator{}), 1);

    // A folder that does not exist, and a path through a regular file: nothing is made.
    std::ofstream(path("plain")) << "plain";
    // The first target lacks its parent folder; the second names a regular file as its parent,
    // which no attempt to create folders can get past.
    for (const std::filesystem::path& target : {dir_ / "missing" / "run.zmf", dir_ / "plain" / "run.zmf"}) {
        state_.ResultWrittenFlag = 1;
        WriteRecognitionResult(state_, target.string());
        EXPECT_EQ(state_.ResultWrittenFlag, 0) << target;
        EXPECT_EQ(messages_.shown.back().text, kResultOpenFailedText) << target;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
    EXPECT_EQ(readBytes(path("plain")).size(), 5u);
}

// ---- Preparation ---------------------------------------------------------------------------------------

TEST(PagePreparation, ResamplesOnlyWidthsOutsideTheRange) {
    // The expected values fit a target width of 3000, with scale and height rounded down. Width
    // 1700 gives 300000 / 1700 = 176 percent and height 40 * 3000 / 1700 = 70; width 5001 gives 59
    // percent and height 23. The limits 2000 and 5000 belong to the range and stay at 100 percent,
    // while 1999 and 5001 are resampled.
    struct Case {
        int width, height, scale, preparedWidth, preparedHeight;
    };
    const Case cases[] = {
        {1700, 40, 176, 3000, 70}, {6000, 40, 50, 3000, 20},   {2500, 9000, 100, 2500, 9000}, {1999, 40, 150, 3000, 60},
        {2000, 40, 100, 2000, 40}, {5000, 40, 100, 5000, 40},  {5001, 40, 59, 3000, 23},      {2480, 3508, 100, 2480, 3508},
    };
    for (const Case& c : cases) {
        const auto prepared = PrepareRecognitionImage(pageImage(c.width, c.height), {});
        ASSERT_TRUE(prepared) << c.width;
        EXPECT_EQ(prepared->scale, c.scale) << c.width;
        EXPECT_EQ(PreparationScale(c.width), c.scale) << c.width;
        EXPECT_EQ(prepared->source.width, c.preparedWidth) << c.width;
        EXPECT_EQ(prepared->source.height, c.preparedHeight) << c.width;
        EXPECT_EQ(prepared->source.bitCount, 1);
        // One bit per pixel, with each row taking the whole number of bytes that rowBytes gives
        // for the prepared width, not for the original one.
        EXPECT_EQ(prepared->source.pixels.size(), platform::image::BitImage::rowBytes(c.preparedWidth) *
                                                      static_cast<std::size_t>(c.preparedHeight));
    }
    // An image without pixels gives no result at all.
    EXPECT_FALSE(PrepareRecognitionImage(RecognitionImage{}, {}));
}

TEST(PagePreparation, GammaDarkensGreysOnlyForTheBatchAndNeverForBilevelImages) {
    // Paper at 250 and a light grey line at 200: without gamma the line is paper at any split between the
    // ink (20) and it; the batch's gamma pulls it down to 113, below the split.
    RecognitionImage image;
    // A width of 2400 lies inside the range, so no resampling mixes the levels and each pixel can
    // be checked where it was set.
    image.image = platform::image::makeImage(2400, 4, 0xFFFAFAFAu);
    // Index 2400 + x is row 1, the light line. The ink of the next loop goes to the even columns
    // of row 0, which is why column 0 is ink there and column 1 is paper.
    for (int x = 0; x < 2400; ++x) image.image.pixels[static_cast<std::size_t>(2400 + x)] = 0xFFC8C8C8u;
    for (int x = 0; x < 2400; x += 2) image.image.pixels[static_cast<std::size_t>(x)] = 0xFF141414u;
    PreparationOptions batch;
    batch.gamma = true;
    const auto wizard = PrepareRecognitionImage(image, {});
    const auto darker = PrepareRecognitionImage(image, batch);
    ASSERT_TRUE(wizard && darker);
    EXPECT_FALSE(wizard->gammaApplied);
    EXPECT_TRUE(darker->gammaApplied);
    EXPECT_TRUE(wizard->bits.ink(0, 0));
    EXPECT_FALSE(wizard->bits.ink(1, 0));
    EXPECT_EQ(darker->bits.ink(5, 1), true);

    RecognitionImage bilevel = pageImage(2400);
    // The pixels are still held in 32 bits; this field alone, the depth of the source, keeps the
    // gamma away although the options ask for it.
    bilevel.bitsPerPixel = 1;
    const auto kept = PrepareRecognitionImage(bilevel, batch);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->gammaApplied);
    for (int x = 0; x < 2400; ++x) ASSERT_EQ(kept->bits.ink(x, 0), x % 7 == 0) << x;
}

// A grey page handed over as its levels is prepared as its 32-bit pixels are: the same threshold, scale
// and bits, whether it is reduced from its levels or resampled or darkened on the way.
TEST(PagePreparation, GreyLevelsPrepareAsTheirPixels) {
    // 2403 is 300 * 8 + 3, so each packed row ends in a partly used byte. 1700 and 6000 go through
    // the enlarging and the reducing path, 2000 sits on the lower limit, and the depth of 1
    // combines a bilevel source with the batch's gamma.
    struct Case {
        int width;
        int bitsPerPixel;
        PreparationOptions options;
    };
    PreparationOptions batch, fixed, lifted;
    batch.gamma = true;
    fixed.inkBelow = 100;
    lifted.lift = -20;
    const Case cases[] = {{2403, 8, {}},    {2403, 8, batch},  {2403, 8, fixed}, {2403, 8, lifted},
                          {2403, 1, batch}, {1700, 8, {}},     {6000, 8, batch}, {2000, 8, {}}};
    for (const Case& c : cases) {
        RecognitionImage grey;
        grey.bitsPerPixel = c.bitsPerPixel;
        grey.grey.width = c.width;
        grey.grey.height = 5;
        grey.grey.levels.resize(static_cast<std::size_t>(c.width) * 5);
        // Gives 20 at each eleventh level, 200 at the other multiples of five, and 248 to 250
        // elsewhere: index 0 is 20, 5 is 200, 1 is 249. No width used here is a multiple of 11, so
        // the ink shifts from row to row and a mix-up of rows would show.
        for (std::size_t i = 0; i < grey.grey.levels.size(); ++i)
            grey.grey.levels[i] = static_cast<std::uint8_t>(i % 11 == 0 ? 20 : (i % 5 == 0 ? 200 : 250 - i % 3));
        RecognitionImage pixels;
        pixels.bitsPerPixel = c.bitsPerPixel;
        // The same levels as 32-bit pixels, so any difference between the two results comes from
        // the path taken and not from the input.
        pixels.image = platform::image::expandGrey(grey.grey);
        const auto fromLevels = PrepareRecognitionImage(grey, c.options);
        const auto fromPixels = PrepareRecognitionImage(pixels, c.options);
        ASSERT_TRUE(fromLevels && fromPixels) << c.width;
        EXPECT_EQ(fromLevels->scale, fromPixels->scale) << c.width;
        EXPECT_EQ(fromLevels->inkBelow, fromPixels->inkBelow) << c.width;
        EXPECT_EQ(fromLevels->gammaApplied, fromPixels->gammaApplied) << c.width;
        EXPECT_EQ(fromLevels->source.width, fromPixels->source.width) << c.width;
        EXPECT_EQ(fromLevels->source.height, fromPixels->source.height) << c.width;
        EXPECT_EQ(fromLevels->bits.bits, fromPixels->bits.bits) << c.width << " " << c.bitsPerPixel;
        // Equal addresses show that source looks at the packed bits without copying them, so it is
        // usable only while those bits exist.
        EXPECT_EQ(fromLevels->source.pixels.data(), fromLevels->bits.bits.data());
    }
    // Two rows of 2400 need 4800 levels and only 2400 are given; the preparation must refuse this
    // instead of reading past the end.
    RecognitionImage shortOfARow;
    shortOfARow.grey.width = 2400;
    shortOfARow.grey.height = 2;
    shortOfARow.grey.levels.assign(2400, 0);  // a row short
    EXPECT_FALSE(PrepareRecognitionImage(shortOfARow, {}));
}

// A blurred or small print leaves its staff lines far lighter than its heads and beams: the split between
// the solid ink and the paper would break the lines up, so the threshold is raised until they are whole.
// Lines that print dark keep the split.
TEST(PagePreparation, FaintStaffLinesStayWhole) {
    // The darkest level of a faint profile, 165 or more, lies above the split and would turn to
    // paper; the dark profiles reach 60 and 20 and are ink without any help.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> profile;  // the rows across a staff line, the first at its top line's row
        bool raised;                        // the threshold sits above the split between ink and paper
    };
    const Case cases[] = {
        {"one faint row", {222, 165, 222}, true},
        {"two faint rows", {212, 172, 170, 214}, true},
        {"three faint rows", {230, 190, 168, 192, 230}, true},
        {"one dark row", {200, 60, 200}, false},
        {"two dark rows", {160, 20, 25, 160}, false},
    };
    // The staff lines begin at rows 100, 120, 140, 160 and 180. With at most five rows each they
    // leave paper between them and end well above the heads, which start at row 220.
    constexpr int kWidth = 2400, kHeight = 400, kPaper = 250, kSpace = 20, kTopLine = 100;
    for (const Case& c : cases) {
        RecognitionImage page;
        page.bitsPerPixel = 8;
        page.grey.width = kWidth;
        page.grey.height = kHeight;
        page.grey.levels.assign(static_cast<std::size_t>(kWidth) * kHeight, kPaper);
        auto set = [&](int x, int y, std::uint8_t level) {
            page.grey.levels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = level;
        };
        for (int line = 0; line < 5; ++line)
            for (std::size_t r = 0; r < c.profile.size(); ++r)
                for (int x = 0; x < kWidth; ++x) set(x, kTopLine + line * kSpace + static_cast<int>(r), c.profile[r]);
        // Heads and beams below the staff: solid ink with grey edges, a sixth of the page.
        constexpr std::uint8_t kEdge[3] = {200, 130, 60};
        // Of every 80 columns 30 carry ink: the levels 200, 130, 60 at the left edge, 10 inside,
        // and the same edge mirrored at columns 27 to 29. Over 160 of 400 rows that is 0.375 * 0.4
        // = 15 percent of the page, enough for the solid ink to set the split.
        for (int x = 0; x < kWidth; ++x) {
            const int m = x % 80;
            if (m >= 30) continue;
            const std::uint8_t level = m < 3 ? kEdge[m] : m >= 27 ? kEdge[29 - m] : 10;
            for (int y = 220; y < 380; ++y) set(x, y, level);
        }
        RecognitionImage pixels;
        pixels.bitsPerPixel = 8;
        pixels.image = platform::image::expandGrey(page.grey);
        // The threshold before any raising, worked out from the same histogram. Dark lines must
        // end up with exactly this value and faint ones with a higher one.
        const int split = platform::image::otsuThreshold(platform::image::greyHistogram(page.grey)) + kInkThresholdLift;
        const std::uint8_t darkest = *std::min_element(c.profile.begin(), c.profile.end());
        ASSERT_LT(split, 160) << c.name;  // every faint line would be paper at the split
        // Both forms of the page are tried, since levels and 32-bit pixels must lead to the same
        // decision.
        for (const RecognitionImage* input : {&page, &pixels}) {
            const auto prepared = PrepareRecognitionImage(*input, {});
            ASSERT_TRUE(prepared) << c.name;
            if (c.raised) EXPECT_GT(prepared->inkBelow, split) << c.name;
            else EXPECT_EQ(prepared->inkBelow, split) << c.name;
            for (int line = 0; line < 5; ++line) {
                // Counts the darkest rows that are ink in all 2400 columns. Each profile has a
                // single darkest row, so one gap in it leaves the count at 0 and fails the line.
                int whole = 0;
                for (std::size_t r = 0; r < c.profile.size(); ++r) {
                    if (c.profile[r] != darkest) continue;
                    const int y = kTopLine + line * kSpace + static_cast<int>(r);
                    int inked = 0;
                    for (int x = 0; x < kWidth; ++x) inked += prepared->bits.ink(x, y) ? 1 : 0;
                    whole += inked == kWidth ? 1 : 0;
                    // The paper between the lines stays paper.
                    EXPECT_FALSE(prepared->bits.ink(kWidth / 2, y + kSpace / 2)) << c.name;
                }
                EXPECT_GE(whole, 1) << c.name << " line " << line;
            }
        }
    }
}

// ---- The wizard worker ---------------------------------------------------------------------------------

TEST_F(FrontEnd, WizardWorkerPostsStepsThenItsEndAndAddsThePage) {
    ProgressLog log;
    QueuedProgressSink sink(&log);
    QtUiThreadCalls ui;
    WizardWorkerArgs args;
    args.window = 77;
    args.sink = &sink;
    // The worker owns this image and frees the test from keeping it alive. Its width of 1700 needs
    // enlarging, which is what puts the 176 into the scales below.
    args.ownedImage = std::make_unique<RecognitionImage>(pageImage(1700, 2400));
    std::thread worker = StartWizardWorker(state_, std::move(args), ui);
    ASSERT_TRUE(pumpUntil([&] { return log.ended(); }));
    worker.join();

    // At least two steps and the end post.
    ASSERT_GE(log.posts.size(), 3u);
    std::intptr_t lastStep = -1;
    // Stops before the last post, which is the end and not a step. Steps may repeat but never go
    // back, and the last one is 99.
    for (std::size_t i = 0; i + 1 < log.posts.size(); ++i) {
        EXPECT_EQ(log.posts[i].message, WM_WIZARD_PROGRESS);
        EXPECT_EQ(log.posts[i].wParam, 0u);
        EXPECT_GE(log.posts[i].lParam, lastStep);
        lastStep = log.posts[i].lParam;
    }
    EXPECT_EQ(lastStep, 99);
    // The end post carries 1 when a page was added; the stopped run in the next test ends with 0.
    EXPECT_EQ(log.posts.back().lParam, 1);
    EXPECT_EQ(state_.RecognitionBusyFlag, 0);
    // Tries the lock without blocking, so a worker that kept it fails the check below and does not
    // hang the test.
    std::unique_lock<std::mutex> lock(state_.RecognitionLock, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock()) << "the lock is released after the end post";
    EXPECT_EQ(doc().GetPageNum(), 1);
    EXPECT_EQ(state_.appDefault.scales, (std::vector<std::int32_t>{176}));
    EXPECT_TRUE(state_.engine.output.pages.empty()) << "the engine was reset";
}

TEST_F(FrontEnd, WizardWorkerWaitsForTheLockAndAStopGivesNoPage) {
    ProgressLog log;
    QueuedProgressSink sink(&log);
    QtUiThreadCalls ui;
    // This run stays inside a scripted stage until the stop flag is set, which gives the test a
    // fixed point at which the worker is known to be busy.
    script_.runs = {ScriptedRun::WaitForStop};
    const RecognitionImage image = pageImage(2480, 100);
    WizardWorkerArgs args;
    args.sink = &sink;
    // Here the worker only borrows the image, so it has to live until the join.
    args.image = &image;
    // Taken before the worker starts, so the worker cannot get in first.
    std::unique_lock<std::mutex> held(state_.RecognitionLock);
    std::thread worker = StartWizardWorker(state_, std::move(args), ui);
    // That something does not happen cannot be waited for, so the worker gets a quarter of a
    // second in which it would have set the busy flag had it ignored the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(state_.RecognitionBusyFlag, 0) << "the worker waits for the lock before it starts";
    held.unlock();
    // The script raises this from within the run, so by then the busy flag must be set.
    ASSERT_TRUE(pumpUntil([&] { return script_.waiting.load(); }));
    EXPECT_EQ(state_.RecognitionBusyFlag, 1);
    // The flag must come before the wait below. The worker holds the lock through its run, and
    // this run ends only on the stop, so waiting first would never return. The callback keeps the
    // event loop going meanwhile, so what the worker sends to this thread is still handled.
    state_.engine.RecognitionStopFlag = 1;  // a confirmed cancel
    std::unique_lock<std::mutex> cancel = WaitForRecognitionLock(state_, [] { QCoreApplication::processEvents(); });
    EXPECT_TRUE(cancel.owns_lock());
    cancel.unlock();
    ASSERT_TRUE(pumpUntil([&] { return log.ended(); }));
    worker.join();
    EXPECT_EQ(log.posts.back().lParam, 0);
    EXPECT_EQ(state_.RecognitionBusyFlag, 0);
    EXPECT_TRUE(state_.appDefault.pages.empty());
}

// ---- The batch worker ----------------------------------------------------------------------------------

// The batch dialog and its document, as far as the worker sees them.
class FakeBatchHost : public BatchRecognitionHost {
public:
    FakeBatchHost(FrontendState& state, BatchRun& run) : state_(state), run_(run) {}
    void sendStatus(std::int32_t code) override { statuses.push_back(code); }
    void clearFirstBatchPageDone() override { ++firstPageCleared; }
    // The page is recorded before anything can go wrong, so loaded also lists unreadable and
    // cancelled pages. A cancel sets both the batch's flag and the engine's stop flag and still
    // hands back an image, so it takes effect in the middle of a page.
    std::optional<RecognitionImage> LoadPageImage(std::int32_t page) override {
        loaded.push_back(page);
        if (page == cancelAtPage) {
            run_.cancelled = 1;
            state_.engine.RecognitionStopFlag = 1;
        }
        if (page == unreadablePage) return std::nullopt;
        return pageImage(2480, 60);
    }
    // Only a text for the file name line; no such file is opened.
    std::string thumbnailPath(std::int32_t page) override { return "/scans/p" + std::to_string(page) + ".png"; }
    void setFileNameText(const std::string& text) override { fileNames.push_back(text); }
    void setChangingPage(bool signalled) override { changing.push_back(signalled); }
    // Checks the state at the moment of the call: ChangingPage must have been reset beforehand,
    // and the engine's output must not be cleared until the page has been appended.
    void AppendRecognizedPage(std::int32_t addLeftover) override {
        EXPECT_EQ(addLeftover, 1);
        EXPECT_FALSE(changing.back()) << "the score changes with ChangingPage reset";
        EXPECT_FALSE(state_.engine.output.pages.empty()) << "the engine's tables are still there";
        ++appended;
    }
    void setImageScale(std::int32_t page, std::int32_t scale) override { scales.emplace_back(page, scale); }
    // The dialog gets the address of the batch's own flag, so a tick reaches the worker without
    // passing through the return value.
    int showErrorDialog(BatchRun& run) override {
        ++dialogs;
        CErrorDlg dlg(nullptr, 0, &run.suppressError);
        // The clicks are queued before DoModal because that call blocks; the timer fires once the
        // dialog's own event loop runs. With the dialog as context object, the callback is dropped
        // if the dialog goes away first.
        QTimer::singleShot(0, &dlg, [&dlg, this] {
            if (tickSuppress) dlg.suppressBox()->click();
            auto* box = dlg.findChild<QDialogButtonBox*>();
            box->button(answer == 2 ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok)->click();
        });
        return dlg.DoModal();
    }

    // Pages count from 0, so -1 matches none and switches the event off. An answer of 2 presses
    // Cancel, any other value OK.
    int unreadablePage = -1, cancelAtPage = -1, answer = 1;
    bool tickSuppress = false;
    // The records have no lock of their own; the tests read them after run() has joined the
    // worker.
    std::vector<std::int32_t> statuses, loaded;
    std::vector<std::string> fileNames;
    // Starts with one entry so that back() is valid before the first call, and stands for the
    // signalled state.
    std::vector<bool> changing{true};
    std::vector<std::pair<std::int32_t, std::int32_t>> scales;
    int appended = 0, dialogs = 0, firstPageCleared = 0;

private:
    FrontendState& state_;
    BatchRun& run_;
};

class BatchWorker : public FrontEnd {
protected:
    // The worker runs beside the event loop, and done is set only after the batch function has
    // returned. The lambda refers to the locals here, so the join has to happen before they go out
    // of scope.
    void run(std::int32_t pages) {
        run_.pageCount = pages;
        QtUiThreadCalls ui;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            BatchRecognizeThread(state_, host_, run_, ui);
            done = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
        worker.join();
    }
    BatchRun run_;
    FakeBatchHost host_{state_, run_};
};

// The unreadable page 1 uses up no script entry: pages 0, 2, 3 and 4 take the four entries in
// turn, so page 3 is the one that fails in the engine. Both kinds of failure are listed, but only
// the engine's brings up the dialog.
TEST_F(BatchWorker, FailedPagesAreCollectedAndTheRunGoesOn) {
    host_.unreadablePage = 1;
    script_.runs = {ScriptedRun::Recognise, ScriptedRun::Recognise, ScriptedRun::Fail, ScriptedRun::Recognise};
    run(5);
    EXPECT_EQ(host_.appended, 3);
    EXPECT_EQ(run_.failedPages, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(run_.failedCount, 2);
    EXPECT_EQ(host_.dialogs, 1);
    EXPECT_EQ(host_.firstPageCleared, 1);
    // Page by page: a start followed by an added status for 0, 2 and 4, and a lone start for the
    // failed pages 1 and 3. The finish comes once, at the very end.
    EXPECT_EQ(host_.statuses, (std::vector<std::int32_t>{BATCH_PAGE_START, BATCH_PAGE_ADDED, BATCH_PAGE_START,
                                                         BATCH_PAGE_START, BATCH_PAGE_ADDED, BATCH_PAGE_START,
                                                         BATCH_PAGE_START, BATCH_PAGE_ADDED, BATCH_FINISHED}));
    EXPECT_EQ(host_.scales, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 100}, {2, 100}, {4, 100}}));
    // The page index starts at 0, the number shown to the user at 1.
    EXPECT_EQ(host_.fileNames.front(), "/scans/p0.png (1/5)");
    EXPECT_TRUE(host_.changing.back());
    EXPECT_EQ(run_.currentPage, 4);
    EXPECT_EQ(state_.RecognitionBusyFlag, 0);
}

// The box is ticked in page 0's dialog, so page 1 fails without one. Hiding the dialog changes
// nothing else: both pages are still listed as failed, and page 2 is recognised.
TEST_F(BatchWorker, TickedSuppressHidesTheNextErrorDialog) {
    host_.tickSuppress = true;
    script_.runs = {ScriptedRun::Fail, ScriptedRun::Fail, ScriptedRun::Recognise};
    run(3);
    EXPECT_EQ(host_.dialogs, 1);
    EXPECT_EQ(run_.suppressError, 1);
    EXPECT_EQ(run_.failedPages, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(host_.appended, 1);
}

// The cancel arrives while page 2 is being loaded, so three pages are loaded but only two
// appended, and pages 3 and 4 are never asked for.
TEST_F(BatchWorker, CancelDuringTheThirdPageKeepsTheFirstTwo) {
    host_.cancelAtPage = 2;
    run(5);
    EXPECT_EQ(host_.appended, 2);
    // Guards the index below: with fewer than two entries the unsigned subtraction would wrap
    // around.
    ASSERT_GE(host_.statuses.size(), 2u);
    EXPECT_EQ(host_.statuses[host_.statuses.size() - 2], BATCH_CANCELLED);
    EXPECT_EQ(host_.statuses.back(), BATCH_FINISHED);
    EXPECT_EQ(host_.loaded.size(), 3u);
    EXPECT_EQ(state_.RecognitionBusyFlag, 0);
    // A cancelled run must leave the engine reset too, ready for the next one.
    EXPECT_TRUE(state_.engine.output.pages.empty());
}

// Cancel in the dialog ends the batch with its own status, not the one of a user's cancel. The
// page that failed is then not added to the failed list, and pages 2 and 3 are not loaded.
TEST_F(BatchWorker, CancelInTheErrorDialogStopsAfterThatPage) {
    host_.answer = 2;
    script_.runs = {ScriptedRun::Recognise, ScriptedRun::Fail};
    run(4);
    EXPECT_EQ(host_.loaded, (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(run_.failedPages.empty());
    ASSERT_GE(host_.statuses.size(), 2u);
    EXPECT_EQ(host_.statuses[host_.statuses.size() - 2], BATCH_ERROR_STOP);
    EXPECT_EQ(host_.statuses.back(), BATCH_FINISHED);
    EXPECT_EQ(state_.RecognitionBusyFlag, 0);
}

// ---- The error dialog ----------------------------------------------------------------------------------

TEST(ErrorDialog, CheckBoxWritesTheOwnersFlagAtOnce) {
    struct Case {
        int clicks;
        bool cancel;
        int result;
        std::int32_t flag;
    };
    // The flag follows the number of clicks, odd for 1 and even for 0, and the result follows the
    // button, 1 for OK and 2 for Cancel. The third case shows that Cancel does not take a tick
    // back.
    const Case cases[] = {{1, false, 1, 1}, {2, false, 1, 0}, {1, true, 2, 1}, {0, true, 2, 0}};
    for (const Case& c : cases) {
        for (int kind : {0, 1}) {
            // Declared before the dialog, which keeps its address, so it is destroyed after it.
            std::atomic<std::int32_t> ownerFlag{0};
            CErrorDlg dlg(nullptr, kind, &ownerFlag);
            EXPECT_EQ(dlg.m_nOwnerKind, kind);
            // -1 stands for no click yet, a value the flag never takes. In the case of two clicks
            // the final flag is 0, and only this copy shows that the first click was written
            // through at once.
            std::int32_t seenAfterFirstClick = -1;
            QTimer::singleShot(0, &dlg, [&] {
                for (int i = 0; i < c.clicks; ++i) {
                    dlg.suppressBox()->click();
                    if (i == 0) seenAfterFirstClick = ownerFlag;
                }
                EXPECT_EQ(dlg.suppressBox()->isChecked(), c.flag == 1);
                dlg.findChild<QDialogButtonBox*>()->button(c.cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok)->click();
            });
            EXPECT_EQ(dlg.DoModal(), c.result);
            EXPECT_EQ(ownerFlag, c.flag) << c.clicks << " clicks";
            if (c.clicks > 0) {
                EXPECT_EQ(seenAfterFirstClick, 1) << "written before the dialog ends";
            }
        }
    }
}

}  // namespace
