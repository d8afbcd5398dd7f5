#include "engine/editing/drum_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_staff.h"

namespace {

// Length of a name kept in a fixed field; a field without NUL counts whole.
std::size_t fieldLength(const char* field, std::size_t size) {
    const void* end = std::memchr(field, 0, size);
    return end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
}

// The name stored after the index in a staff's head equals the table's name (NUL included).
bool headNamesTable(std::span<const std::uint8_t> head, const _DRUMTABLEITEM& table) {
    const std::size_t nameLength = fieldLength(table.tableName, kDrumNameChars);
    if (head.size() < 2 + nameLength + 1) return false;
    return std::memcmp(head.data() + 2, table.tableName, nameLength) == 0 && head[2 + nameLength] == 0;
}

}  // namespace

extern "C" {

void SetDrumTable(DrumTableArray* pArray) { quorbel::engineContext().drumTables = pArray; }

void SetDrumIndex(WORD nIndex) { quorbel::engineContext().drumTableIndex = nIndex; }

_DRUMTABLEITEM* GetDrumTable(CKvStaff* pStaff) {
    auto& context = quorbel::engineContext();
    DrumTableArray* tables = context.drumTables;
    if (!pStaff) {
        if (!tables || context.drumTableIndex >= tables->size()) return nullptr;
        return (*tables)[context.drumTableIndex].get();
    }

    if (pStaff->headSize() == 0) return nullptr;
    // The program sets the array at start-up; a staff met before that has no table to fall back to.
    if (!tables) return nullptr;

    std::span<const std::uint8_t> head = std::as_const(*pStaff).head();
    if (head.size() >= 2) {
        const auto index = static_cast<std::int16_t>(head[0] | (head[1] << 8));
        if (index >= 0 && static_cast<std::size_t>(index) < tables->size()) {
            _DRUMTABLEITEM* table = (*tables)[static_cast<std::size_t>(index)].get();
            if (table && headNamesTable(head, *table)) return table;
        }
    }

    // Fall back to table 0 and make the staff name it.
    if (tables->empty() || !(*tables)[0])
        throw quorbel::InvalidArgument("GetDrumTable: the drum table array is empty");
    _DRUMTABLEITEM* first = (*tables)[0].get();
    const std::size_t nameLength = fieldLength(first->tableName, kDrumNameChars);
    // A head too short for index and name (a damaged file) grows to a drum staff's head size first.
    if (pStaff->headSize() < 2 + nameLength + 1) {
        // (A table name that fills its whole field needs one byte more for the NUL.)
        std::vector<std::uint8_t> grown(std::max(kDrumStaffHeadBytes, 2 + nameLength + 1), 0);
        std::copy(head.begin(), head.end(), grown.begin());
        if (pStaff->SetHead(static_cast<short>(grown.size()), grown.data()) == 0) return first;
    }
    std::span<std::uint8_t> target = pStaff->head();
    target[0] = 0;
    target[1] = 0;
    std::memcpy(target.data() + 2, first->tableName, nameLength);
    target[2 + nameLength] = 0;
    return first;
}

void SetTieSlurDirection(int nDirection) { quorbel::engineContext().tieSlurDirection = nDirection; }

void SetNoteTailTieUpDown(const BYTE* pDirections) {
    if (!pDirections) return;
    auto& directions = quorbel::engineContext().voiceDirections;
    std::copy(pDirections, pDirections + directions.size(), directions.begin());
}

}  // extern "C"

namespace quorbel {

int tieSlurDirection() { return engineContext().tieSlurDirection; }

std::uint8_t voiceDirection(int voice) {
    const auto& directions = engineContext().voiceDirections;
    if (voice < 1 || voice > static_cast<int>(directions.size())) return 0;
    return directions[static_cast<std::size_t>(voice - 1)];
}

}  // namespace quorbel
