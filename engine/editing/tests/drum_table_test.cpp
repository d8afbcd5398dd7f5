/*
 * Checks how GetDrumTable finds a table and how the direction preferences are stored. Without a
 * staff it goes by the current index. With a staff it reads index and name from the head, and when
 * they do not match a table it takes table 0 and rewrites the head, so a lookup can change the
 * staff. Array, index and preferences are shared engine state, which is reset around the tests so
 * that nothing carries over.
 */
#include "engine/editing/drum_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/engine_context.h"
#include "engine/model/kv_staff.h"

namespace {

std::unique_ptr<_DRUMTABLEITEM> makeTable(const char* name) {
    auto table = std::make_unique<_DRUMTABLEITEM>();
    std::strncpy(table->tableName, name, kDrumNameChars - 1);
    return table;
}

// Builds a head of exactly the given size: the index low byte first, so -1 becomes two bytes of
// 0xFF, then as much of the name as fits. A name that reaches the end has no NUL after it.
std::vector<std::uint8_t> staffHead(std::int16_t index, const std::string& name, std::size_t size) {
    std::vector<std::uint8_t> head(size, 0);
    head[0] = static_cast<std::uint8_t>(index & 0xFF);
    head[1] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
    for (std::size_t i = 0; i < name.size() && 2 + i < size; ++i) head[2 + i] = static_cast<std::uint8_t>(name[i]);
    return head;
}

class DrumTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        quorbel::resetEngineContext();
        tables_.push_back(makeTable("GM_Standard"));
        tables_.push_back(makeTable("Brushes"));
        tables_.push_back(makeTable("Latin"));
        SetDrumTable(&tables_);
    }
    // Runs before tables_ is destroyed, so the engine context does not keep a pointer to a dead
    // array.
    void TearDown() override { quorbel::resetEngineContext(); }

    void setHead(CKvStaff& staff, const std::vector<std::uint8_t>& head) {
        staff.SetHead(static_cast<short>(head.size()), head.data());
    }

    DrumTableArray tables_;
};

TEST_F(DrumTableTest, CurrentTableWithoutStaff) {
    SetDrumIndex(2);
    EXPECT_EQ(GetDrumTable(nullptr), tables_[2].get());
    // Index 3 is one past the last of the three tables, and there is no fall back to table 0
    // without a staff.
    SetDrumIndex(3);
    EXPECT_EQ(GetDrumTable(nullptr), nullptr);
    SetDrumTable(nullptr);
    SetDrumIndex(0);
    EXPECT_EQ(GetDrumTable(nullptr), nullptr);
}

TEST_F(DrumTableTest, StaffFindsItsTableOrFallsBackToTheFirst) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> head;
        int expectedTable;
        bool rewritten;  // the head then names table 0
    };
    // Index and name must both match, the name in full and with the same case. In the cut case 6
    // bytes leave room for "Brus" only, which is not the table's name.
    const Case cases[] = {
        {"index and name match", staffHead(1, "Brushes", kDrumStaffHeadBytes), 1, false},
        {"last table", staffHead(2, "Latin", kDrumStaffHeadBytes), 2, false},
        {"name differs", staffHead(1, "Latin", kDrumStaffHeadBytes), 0, true},
        {"name is a longer text", staffHead(1, "Brushes2", kDrumStaffHeadBytes), 0, true},
        {"case differs", staffHead(2, "latin", kDrumStaffHeadBytes), 0, true},
        {"index past the array", staffHead(3, "Latin", kDrumStaffHeadBytes), 0, true},
        {"negative index", staffHead(-1, "Latin", kDrumStaffHeadBytes), 0, true},
        {"head holds only the index", staffHead(1, "", 2), 0, true},
        {"name cut by the head's end", staffHead(1, "Brushes", 6), 0, true},
        {"one byte", {1}, 0, true},
    };
    for (const Case& c : cases) {
        CKvStaff staff;
        setHead(staff, c.head);
        EXPECT_EQ(GetDrumTable(&staff), tables_[static_cast<std::size_t>(c.expectedTable)].get()) << c.label;
        if (c.rewritten) {
            // Short heads have to grow: 2 index bytes plus the 11 letters of the new name and its
            // NUL make 14.
            ASSERT_GE(staff.headSize(), 2u + 12u) << c.label;
            const auto head = staff.head();
            EXPECT_EQ(head[0], 0) << c.label;
            EXPECT_EQ(head[1], 0) << c.label;
            EXPECT_STREQ(reinterpret_cast<const char*>(head.data() + 2), "GM_Standard") << c.label;
            // The rewritten staff now finds table 0 directly.
            EXPECT_EQ(GetDrumTable(&staff), tables_[0].get()) << c.label;
        } else {
            EXPECT_EQ(std::vector<std::uint8_t>(staff.head().begin(), staff.head().end()), c.head) << c.label;
        }
    }
}

TEST_F(DrumTableTest, RewriteKeepsTheRestOfTheHead) {
    CKvStaff staff;
    std::vector<std::uint8_t> head = staffHead(1, "Latin-but-longer-than-GM", kDrumStaffHeadBytes);
    // The new name and its NUL end at byte 13, so byte 60 lies beyond what the rewrite needs to
    // touch.
    head[60] = 0x5A;
    setHead(staff, head);
    ASSERT_EQ(GetDrumTable(&staff), tables_[0].get());
    EXPECT_EQ(staff.headSize(), kDrumStaffHeadBytes);
    EXPECT_EQ(staff.head()[60], 0x5A);
}

TEST_F(DrumTableTest, StaffWithoutHeadOrWithoutTables) {
    CKvStaff plain;
    EXPECT_EQ(GetDrumTable(&plain), nullptr);

    CKvStaff staff;
    setHead(staff, staffHead(0, "GM_Standard", kDrumStaffHeadBytes));
    SetDrumTable(nullptr);
    EXPECT_EQ(GetDrumTable(&staff), nullptr);

    DrumTableArray empty;
    SetDrumTable(&empty);
    // With an array but no tables there is no first table to fall back to, so this throws, while a
    // missing array gives null.
    EXPECT_THROW(GetDrumTable(&staff), quorbel::InvalidArgument);
}

TEST_F(DrumTableTest, UnterminatedTableNameStaysInsideTheHead) {
    std::memset(tables_[0]->tableName, 'z', kDrumNameChars);  // no NUL in the field
    CKvStaff staff;
    setHead(staff, staffHead(1, "Latin", kDrumStaffHeadBytes));
    ASSERT_EQ(GetDrumTable(&staff), tables_[0].get());
    // The name takes its whole field and still gets a NUL in the head, which makes the head one
    // byte longer than usual. The second lookup must then match this full field too.
    ASSERT_EQ(staff.headSize(), kDrumStaffHeadBytes + 1);
    EXPECT_EQ(staff.head()[2 + kDrumNameChars - 1], 'z');
    EXPECT_EQ(staff.head()[2 + kDrumNameChars], 0);
    EXPECT_EQ(GetDrumTable(&staff), tables_[0].get());
}

TEST_F(DrumTableTest, FullLengthNameMatches) {
    const std::string longName(kDrumNameChars - 1, 'x');
    // The array was handed over by address, so a table added after SetUp is found as well.
    tables_.push_back(makeTable(longName.c_str()));
    CKvStaff staff;
    setHead(staff, staffHead(3, longName, kDrumStaffHeadBytes));
    EXPECT_EQ(GetDrumTable(&staff), tables_[3].get());
}

TEST(DirectionPreferences, StoredForTheEditingCode) {
    quorbel::resetEngineContext();
    SetTieSlurDirection(2);
    EXPECT_EQ(quorbel::tieSlurDirection(), 2);

    const BYTE directions[8] = {0, 1, 2, 0, 1, 2, 2, 1};
    SetNoteTailTieUpDown(directions);
    SetNoteTailTieUpDown(nullptr);  // ignored
    // Voices count from 1, so voice 1 reads directions[0]. The values must also have survived the
    // null call; numbers outside 1 to 8 give 0.
    for (int voice = 1; voice <= 8; ++voice) EXPECT_EQ(quorbel::voiceDirection(voice), directions[voice - 1]);
    EXPECT_EQ(quorbel::voiceDirection(0), 0);
    EXPECT_EQ(quorbel::voiceDirection(9), 0);

    quorbel::resetEngineContext();
    EXPECT_EQ(quorbel::tieSlurDirection(), 0);
    // Voice 2 held 1 before the reset, so a 0 here shows that the stored value was cleared.
    EXPECT_EQ(quorbel::voiceDirection(2), 0);
}

}  // namespace
