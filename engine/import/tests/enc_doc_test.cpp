#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/import/enc_doc.h"

namespace {

TEST(EncDoc, ByteOrderFromTheMagic) {
    struct Case {
        std::string bytes;
        int expected;
    };
    const std::vector<Case> cases = {
        {"SCO5", 1}, {"SCOW", 0}, {"SCO5rest", 1}, {"SCOWrest", 0},
        {"sco5", -1}, {"SCO", -1}, {"", -1}, {"XSCOW", -1},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(CEncDoc::byteOrderFromMagic(bytes), c.expected) << c.bytes;
    }
    CEncDoc doc;
    EXPECT_EQ(doc.m_bBigEndian, 0);
}

}  // namespace
