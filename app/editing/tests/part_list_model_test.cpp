/*
 * Checks the part list's model, which shows a score's staves as list items and writes edits back
 * to them. Apart from the slider calculation, each test creates a small document, loads the model
 * from it, calls an editing method and compares the model's rows with the staves' own data.
 * OrderOps replaces the exchange of staves with a record, while the tests named for the engine run
 * the real operations and then undo them. Edits may leave a snapshot behind, so staves are fetched
 * again after an edit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "app/editing/part_list_model.h"
#include "app/editing/tests/dialog_look.h"
#include "app/shell/doc_services.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "platform/core/ini_profile.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;

// The score's staff order as the exchanges left it.
class OrderOps : public PartListOps {
public:
    // Starts in natural order: order[i] is the original number of the staff that now stands at
    // position i.
    explicit OrderOps(int staves) {
        for (int i = 0; i < staves; ++i) order.push_back(i);
    }
    // Exchanges two positions in the record and leaves the document alone, so the names in the
    // document do not move and the list must have reordered its own items. The arguments are
    // positions at the time of the call, not original staff numbers.
    void MoveStaff(CKvDoc&, int a, int b, int mode) override {
        calls.push_back({a, b, mode});
        std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
    }
    std::vector<int> order;
    std::vector<std::array<int, 3>> calls;
};

// Notes the two notifications that the model sends after an edit; the playback calls do nothing.
class FakeSequencer : public ScoreSequencer {
public:
    void Attach(CKvDoc&, PlayControl*, int) override {}
    void SetTexts(const std::string&, const std::array<std::string, 6>&) override {}
    void Run(int, int) override {}
    void RequestStop() override {}
    void SendProgramChanges(bool now) override { programChanges.push_back(now); }
    void SetStaffVolumes() override { ++volumes; }
    // One entry for each request, holding its flag, so a comparison shows both how often and how
    // it was asked.
    std::vector<bool> programChanges;
    int volumes = 0;
};

// A small document with undo switched on, which the tests that count undo steps rely on. The
// creation is checked with EXPECT because gtest's ASSERT macros return from the function and
// cannot be used in a constructor.
struct PartDoc {
    CKvDoc doc;
    explicit PartDoc(int staves) {
        testing_doc::setGeometry(doc);
        EXPECT_EQ(doc.CreateDocument(static_cast<short>(staves), 2, 1, 4, 4), 1);
        doc.m_bUndoOn = 1;
    }
    // Looks the staff up at each call. Do not keep the reference across an edit: the snapshot for
    // undo can leave another object as the live staff.
    CKvStaff& staff(int i) { return *doc.GetStaff(i, 0); }
    // Copies at most one byte less than the field and leaves its last byte as it was, so the end
    // of a long name depends on that byte being zero.
    void name(int i, const char* text) { std::strncpy(staff(i).m_szName, text, sizeof staff(i).m_szName - 1); }
};

class PartList : public DialogTest {
public:
    // The drum table and its index are global, and the tests pass the address of a local array;
    // they are reset so that the next test does not see it.
    void TearDown() override {
        SetDrumTable(nullptr);
        SetDrumIndex(0);
        DialogTest::TearDown();
    }
};

TEST_F(PartList, LoadShowsNamesInstrumentsAndVolumes) {
    // Answers a single id. The model adds the staff's number counted from one, so staff 1 without
    // a name reads "Staff 2".
    platform::ui::uiContext().strings = [](std::uint32_t id) -> std::optional<std::string> {
        if (id == IDS_UNNAMED_STAFF) return "Staff ";
        return std::nullopt;
    };
    const auto folder = std::filesystem::path(::testing::TempDir()) / "part_list_model_devices";
    std::filesystem::create_directories(folder);
    platform::IniProfile devices((folder / "DEV1.INI").string());
    devices.writeString("DEVICE", "TITLE", "General MIDI");
    // The key is the program number as the staff stores it and as the list shows it, here
    // "41:Violin".
    devices.writeString("DEVICE", "41", "Violin");
    devices.writeString("DEVICE", "1", "Acoustic Grand Piano");

    PartDoc d(3);
    d.name(0, "Flute");
    d.staff(1).m_abyProgram[0] = 41;  // voice 1 differs from the others
    std::fill(std::begin(d.staff(2).m_abyProgram), std::end(d.staff(2).m_abyProgram), 41);
    // A stored volume above the range is shown as 128.
    d.staff(2).m_abyVolume[0] = 200;
    d.staff(2).m_abyPlayFlag[0] = 0x81;  // expanded
    OrderOps ops(3);
    PartListModel model(ops, &devices);
    // The result counts visible rows: one for each of the two collapsed staves and nine for the
    // expanded one.
    EXPECT_EQ(model.Load(d.doc), 1 + 1 + 9);
    EXPECT_EQ(model.items()[0].lines[0].name, "Flute");
    EXPECT_EQ(model.items()[1].lines[0].name, "Staff 2");
    EXPECT_EQ(model.items()[2].lines[0].name, "Staff 3");
    EXPECT_EQ(model.InstrumentText(0, 0), "1:Acoustic Grand Piano");
    EXPECT_EQ(model.InstrumentText(1, 0), kMixedPrograms);
    EXPECT_EQ(model.InstrumentText(1, 1), "41:Violin");
    EXPECT_EQ(model.InstrumentText(2, 0), "41:Violin");
    EXPECT_EQ(model.items()[2].lines[1].volume, 128u);
    EXPECT_EQ(model.items()[2].lines[2].volume, 127u);
    EXPECT_EQ(model.items()[2].expanded, 1u);
}

// The figures fit a track that begins five pixels inside each edge, with rounding. For 412 to 533
// the track is 111 pixels long, and x 470 lies 53 pixels along it: 53 * 127 / 111 = 60.6, so 61.
// Positions beyond the ends give 0 or 127.
TEST_F(PartList, VolumeFromTheSliderPosition) {
    struct Case {
        int x, left, right, volume;
    };
    const Case cases[] = {
        {412, 412, 533, 0},   {417, 412, 533, 0},    {418, 412, 533, 1},  {470, 412, 533, 61},
        {527, 412, 533, 126}, {528, 412, 533, 127},  {600, 412, 533, 127},
        // A column too narrow for a track: no division by zero.
        {5, 0, 10, 0},        {8, 0, 10, 127},       {3, 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumeFromX(c.x, c.left, c.right), c.volume) << c.x << " " << c.right;
}

TEST_F(PartList, VolumeGoesToEveryVoiceAndTheSequencer) {
    PartDoc d(2);
    OrderOps ops(2);
    PartListModel model(ops, nullptr);
    model.Load(d.doc);
    FakeSequencer sequencer;
    model.SetVolume(1, 3, 90, false, &sequencer);
    for (std::uint8_t v : d.staff(1).m_abyVolume) EXPECT_EQ(v, 90);
    EXPECT_EQ(model.items()[1].lines[3].volume, 90u);
    EXPECT_EQ(model.items()[1].lines[4].volume, 127u);
    // With the flag true all lines of the item show the new value, and 300 is limited to 128. The
    // sequencer is told once per call, twice in total.
    model.SetVolume(1, 3, 300, true, &sequencer);
    for (const PartRow& r : model.items()[1].lines) EXPECT_EQ(r.volume, 128u);
    EXPECT_EQ(sequencer.volumes, 2);
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

TEST_F(PartList, MovingAStaffKeepsListAndScoreInOneOrder) {
    struct Case {
        int a, b;
        bool swap;
        std::vector<int> order;
    };
    // Without swap the staff is taken out and put in at the target: 3 to 1 makes 0123 into 0132
    // and then 0312. With swap the two change places directly, giving 0321. Equal positions and a
    // target past the end change nothing.
    const Case cases[] = {
        {3, 1, false, {0, 3, 1, 2}},
        {3, 1, true, {0, 3, 2, 1}},
        {0, 2, false, {1, 2, 0, 3}},
        {1, 1, false, {0, 1, 2, 3}},
        {1, 7, false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        PartDoc d(4);
        for (int i = 0; i < 4; ++i) d.name(i, std::string(1, static_cast<char>('A' + i)).c_str());
        OrderOps ops(4);
        PartListModel model(ops, nullptr);
        model.Load(d.doc);
        model.MoveStaff(c.a, c.b, c.swap);
        EXPECT_EQ(ops.order, c.order) << c.a << "->" << c.b;
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(model.items()[i].lines[0].name, std::string(1, static_cast<char>('A' + c.order[i])));
        // A move without swap must be made of exchanges between neighbours; a swap may join
        // distant staves in one call. Both use the same mode.
        for (const auto& call : ops.calls) {
            EXPECT_EQ(call[2], kMoveStaffSwap);
            EXPECT_EQ(std::abs(call[0] - call[1]) == 1 || c.swap, true);
        }
    }
}

// On the engine: the score's staves follow the list, and each move is one undo step that undo takes back.
TEST_F(PartList, TheEngineMovesTheStavesInOneUndoStep) {
    // The third case needs three neighbour exchanges to bring A to the end and must still count as
    // one undo step.
    struct Case {
        int a, b;
        bool swap;
        const char* order;
    };
    const Case cases[] = {{3, 1, false, "ADBC"}, {3, 1, true, "ADCB"}, {0, 3, false, "BCDA"}, {2, 0, true, "CBAD"}};
    for (const Case& c : cases) {
        PartDoc d(4);
        for (int i = 0; i < 4; ++i) d.name(i, std::string(1, static_cast<char>('A' + i)).c_str());
        PartListOps engine;
        PartListModel model(engine, nullptr);
        model.Load(d.doc);
        // The system's order, checked against every block's.
        const auto scoreOrder = [&] {
            std::string names;
            for (int i = 0; i < 4; ++i) names += d.staff(i).m_szName;
            for (short p = 0; p < d.doc.GetPageNum(); ++p)
                for (const auto& block : d.doc.GetPage(p)->m_arrBlock) {
                    std::string shown;
                    for (short r = 0; r < block->GetStaffNum(); ++r) shown += block->GetStaff(r)->m_szName;
                    EXPECT_EQ(shown, names) << "page " << p;
                }
            return names;
        };
        // Taken before the move, so the difference afterwards is the number of steps that the move
        // closed.
        const int steps = d.doc.closedStepCount();
        model.MoveStaff(c.a, c.b, c.swap);
        EXPECT_EQ(scoreOrder(), c.order) << c.a << "->" << c.b << (c.swap ? " swap" : "");
        std::string listed;
        for (const auto& item : model.items()) listed += item.lines[0].name;
        EXPECT_EQ(listed, c.order);
        // Takes the move back; the count of closed steps is compared after it and is still one
        // higher than before the move.
        d.doc.MultiUndoStart();
        EXPECT_EQ(d.doc.closedStepCount(), steps + 1) << c.order;
        EXPECT_EQ(scoreOrder(), "ABCD") << c.order;
        // The model keeps its own items, so it is loaded again to show the order that undo
        // restored.
        model.Load(d.doc);
        EXPECT_EQ(model.items()[0].lines[0].name, "A");
    }
}

TEST_F(PartList, ChannelChoice) {
    PartDoc d(2);
    d.staff(1).m_byStaffType = 2;  // drum staff on channel 10
    std::fill(std::begin(d.staff(1).m_abyChannel), std::end(d.staff(1).m_abyChannel), 9);
    OrderOps ops(2);
    PartListModel model(ops, nullptr);
    model.Load(d.doc);
    model.ChooseChannel(0, 2, 5);
    for (std::uint8_t c : d.staff(0).m_abyChannel) EXPECT_EQ(c, 0x80 | 5);
    EXPECT_EQ(model.items()[0].lines[4].channel, 5u | kLineFlag);
    // A drum staff ignores the requested 5 and stays on 9, which is channel 10 counted from one.
    model.ChooseChannel(1, 0, 5);
    for (std::uint8_t c : d.staff(1).m_abyChannel) EXPECT_EQ(c & 0x1F, 9);  // kept, flags re-applied
    EXPECT_EQ(d.staff(1).m_abyChannel[0], 0x80 | 9);
}

// Whatever the channels and programs, every channel and port in use keeps a voice with the flag, and
// the voices on the edited channel whose program agrees carry it.
TEST_F(PartList, ApplyingAChannelKeepsAFlaggedVoiceOnEveryChannel) {
    // A fixed seed keeps the sequence the same between runs, so the round number in a failure
    // message can be found again.
    std::mt19937 random(6502);
    for (int round = 0; round < 200; ++round) {
        const int staves = 1 + static_cast<int>(random() % 5);
        PartDoc d(staves);
        for (int s = 0; s < staves; ++s) {
            for (int k = 0; k < kPartVoices; ++k) {
                // Builds the byte from its parts: channel 0 to 3 in the low bits, the port in bit
                // 5 and the flag in bit 7. The small ranges, with three programs, make voices on
                // different staves share a channel often.
                d.staff(s).m_abyChannel[k] = static_cast<std::uint8_t>(random() % 4 | (random() % 2) << 5 | (random() % 2) << 7);
                d.staff(s).m_abyProgram[k] = static_cast<std::uint8_t>(1 + random() % 3);
            }
        }
        OrderOps ops(staves);
        PartListModel model(ops, nullptr);
        model.Load(d.doc);
        const int s = static_cast<int>(random() % static_cast<unsigned>(staves));
        const int channel = static_cast<int>(random() % 4);
        model.ChooseChannel(s, static_cast<int>(random() % kPartLines), channel);
        std::set<int> used, flagged;
        for (int j = 0; j < staves; ++j) {
            for (int k = 0; k < kPartVoices; ++k) {
                const std::uint8_t byte = d.staff(j).m_abyChannel[k];
                // Channel and port together form the key, so the same channel on another port
                // needs a flagged voice of its own.
                used.insert(byte & 0x7F);
                if (byte & 0x80) flagged.insert(byte & 0x7F);
                // The edited staff's first voice supplies the program to compare with. A voice on
                // the same channel with another program may go without the flag.
                if ((byte & 0x7F) == channel && d.staff(j).m_abyProgram[k] == d.staff(s).m_abyProgram[0]) {
                    EXPECT_TRUE(byte & 0x80) << "round " << round;
                }
                EXPECT_EQ(model.items()[static_cast<std::size_t>(j)].lines[static_cast<std::size_t>(k + 1)].channel & kLineFlag,
                          (byte & 0x80) ? kLineFlag : 0u);
            }
        }
        // Flagged keys are a subset of the used ones, so equality means that no channel and port
        // is left without a flagged voice.
        EXPECT_EQ(used, flagged) << "round " << round << " staves " << staves;
    }
}

TEST_F(PartList, AnInstrumentGivesEveryVoiceItsProgramAndIsSentOnce) {
    PartDoc d(2);
    OrderOps ops(2);
    PartListModel model(ops, nullptr);
    model.Load(d.doc);
    FakeSequencer sequencer;
    // 8 is a position in the instrument list, not a program number: it leads to program 41, and
    // position 11 further down to 57. The model has no device file here, so the name does not come
    // from one.
    model.ChooseInstrument(0, 0, 8, &sequencer);
    for (std::uint8_t p : d.staff(0).m_abyProgram) EXPECT_EQ(p, 41);
    for (const PartRow& r : model.items()[0].lines) EXPECT_EQ(r.instrument, "Violin");
    EXPECT_EQ(model.InstrumentText(0, 0), "41:Violin");
    EXPECT_EQ(sequencer.programChanges, std::vector<bool>{true});
    // Another document plays: nothing is sent.
    model.ChooseInstrument(1, 0, 11, nullptr);
    EXPECT_EQ(d.staff(1).m_abyProgram[5], 57);
    EXPECT_EQ(sequencer.programChanges.size(), 1u);
}

TEST_F(PartList, ADrumStaffTakesAConsistentKit) {
    DrumTableArray tables;
    for (const char* name : {"Standard", "Brush"}) {
        tables.push_back(std::make_unique<_DRUMTABLEITEM>());
        std::strcpy(tables.back()->tableName, name);
    }
    SetDrumTable(&tables);
    SetDrumIndex(1);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> head;
        std::uint16_t index;
        const char* table;
    };
    // The head is a two-byte index, low byte first, followed by the table name with its final
    // zero. In the last case index and name disagree; the index wins and the name is rewritten to
    // match it.
    const Case cases[] = {
        {"no head: the current table and its index", {}, 1, "Brush"},
        {"its own table", {1, 0, 'B', 'r', 'u', 's', 'h', 0}, 1, "Brush"},
        {"index 0 with another table's name: table 0", {0, 0, 'B', 'r', 'u', 's', 'h', 0}, 0, "Standard"},
    };
    for (const Case& c : cases) {
        PartDoc d(1);
        d.staff(0).m_byStaffType = 2;
        if (!c.head.empty()) d.staff(0).SetHead(static_cast<short>(c.head.size()), c.head.data());
        OrderOps ops(1);
        PartListModel model(ops, nullptr);
        model.Load(d.doc);
        // The instrument position 3 does not appear in the expected results: on a drum staff the
        // kit follows from the head or the current table.
        model.ChooseInstrument(0, 0, 3, nullptr);
        CKvStaff& staff = d.staff(0);  // the live copy after the snapshot
        // Asserts instead of expecting, because the lines below read the index and name straight
        // out of these bytes.
        ASSERT_EQ(staff.headSize(), kDrumStaffHeadBytes) << c.name;
        EXPECT_EQ(staff.head()[0] | staff.head()[1] << 8, c.index) << c.name;
        EXPECT_STREQ(reinterpret_cast<const char*>(staff.head().data() + 2), c.table) << c.name;
        EXPECT_EQ(staff.m_byClef, 8);
        EXPECT_EQ(model.items()[0].lines[4].instrument, c.table) << c.name;
        // For a drum staff the row's program field holds the table index.
        EXPECT_EQ(model.items()[0].lines[4].program, c.index) << c.name;
        EXPECT_EQ(model.items()[0].lines[4].melodic, 0);
    }
}

// On the engine: every measure of the live staff is refreshed from the kit, and undo takes the kit back.
TEST_F(PartList, AKitOnTheEngineRefreshesTheLiveMeasuresInOneUndoStep) {
    // Records each measure and flag and then passes the call on, so the real refresh still takes
    // place and can be undone.
    class Counting : public PartListOps {
    public:
        void SetParamFromDrumTable(CKvMeas& meas, int flag) override {
            measures.push_back(&meas);
            flags.push_back(flag);
            PartListOps::SetParamFromDrumTable(meas, flag);
        }
        std::vector<CKvMeas*> measures;
        std::vector<int> flags;
    };
    DrumTableArray tables;
    tables.push_back(std::make_unique<_DRUMTABLEITEM>());
    std::strcpy(tables.back()->tableName, "Standard");
    SetDrumTable(&tables);
    SetDrumIndex(0);
    PartDoc d(2);
    d.staff(1).m_byStaffType = 2;
    const std::uint8_t clef = d.staff(1).m_byClef;
    Counting ops;
    PartListModel model(ops, nullptr);
    model.Load(d.doc);
    const int steps = d.doc.closedStepCount();
    model.ChooseInstrument(1, 0, 0, nullptr);
    CKvStaff& live = d.staff(1);
    // One call for each measure, in order. Comparing the pointers shows that the live staff was
    // refreshed and not the copy kept for undo.
    ASSERT_EQ(ops.measures.size(), static_cast<std::size_t>(live.GetMeasNum()));
    for (long m = 0; m < live.GetMeasNum(); ++m) EXPECT_EQ(ops.measures[static_cast<std::size_t>(m)], live.GetMeas(m));
    EXPECT_EQ(ops.flags, std::vector<int>(ops.measures.size(), 1));
    EXPECT_EQ(live.m_byClef, 8);
    EXPECT_EQ(live.headSize(), kDrumStaffHeadBytes);
    d.doc.MultiUndoStart();
    EXPECT_EQ(d.doc.closedStepCount(), steps + 1);
    EXPECT_EQ(d.staff(1).m_byClef, clef);
    // The staff had no head before the kit was chosen, so undo has to remove it entirely and not
    // just restore older bytes.
    EXPECT_EQ(d.staff(1).headSize(), 0);
}

TEST_F(PartList, NamesApplyAsTypedInOneStepAndKeepWholeCharacters) {
    PartDoc d(2);
    d.name(1, "Old");
    OrderOps ops(2);
    PartListModel model(ops, nullptr);
    model.Load(d.doc);
    const int steps = d.doc.closedStepCount();
    // The last argument tells whether the typing goes on: false opens a new undo step and true
    // adds to it. The three calls thus form one step, and undo returns to "Old" instead of "Ne".
    model.Rename(1, "N", false);
    model.Rename(1, "Ne", true);
    model.Rename(1, "New", true);
    EXPECT_STREQ(d.staff(1).m_szName, "New");
    EXPECT_EQ(model.items()[1].lines[0].name, "New");
    d.doc.MultiUndoStart();
    EXPECT_EQ(d.doc.closedStepCount(), steps + 1);
    EXPECT_STREQ(d.staff(1).m_szName, "Old");

    // 16 two-byte characters are 32 bytes: the name keeps 15 of them (30 bytes), never half of one.
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "あ";
    // One byte for "a" and 15 * 2 for the characters that follow make 31 bytes, which fills the
    // field up to its final zero.
    model.Rename(0, "a" + sixteen, false);
    EXPECT_EQ(std::strlen(d.staff(0).m_szName), 31u);
    model.Rename(0, sixteen, false);
    EXPECT_EQ(std::strlen(d.staff(0).m_szName), 30u);
    // The list shows the shortened name as well. Its text is UTF-8, where this character takes
    // three bytes, so 15 characters are 45 bytes here against 30 in the staff.
    EXPECT_EQ(model.items()[0].lines[0].name, sixteen.substr(0, 15 * 3));
}

}  // namespace
}  // namespace partivona
