// Switching the drum staves of a score to another drum table of the program's array.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/editing/drum_table.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

const _DRUMTABLEITEM* tableAt(std::size_t index) {
    const DrumTableArray* tables = quorbel::engineContext().drumTables;
    if (!tables || index >= tables->size() || !(*tables)[index])
        throw quorbel::InvalidArgument("CKvDoc::ChangeDrumTable: drum table index out of range");
    return (*tables)[index].get();
}

// Writes the table index and, with a table, its name (NUL-terminated) into a drum staff's head; a head
// too short for them grows to a drum staff's head size first.
void writeHead(CKvStaff& staff, std::uint16_t index, const _DRUMTABLEITEM* table) {
    std::vector<std::uint8_t> head(staff.head().begin(), staff.head().end());
    if (head.size() < kDrumStaffHeadBytes) head.resize(kDrumStaffHeadBytes, 0);
    head[0] = static_cast<std::uint8_t>(index & 0xFF);
    head[1] = static_cast<std::uint8_t>(index >> 8);
    if (table) {
        const char* name = table->tableName;
        const std::size_t length = ::strnlen(name, kDrumNameChars - 1);
        std::copy(name, name + length, head.begin() + 2);
        head[2 + length] = 0;
    }
    staff.SetHead(static_cast<short>(head.size()), head.data());
}

}  // namespace

// Each drum staff is snapshotted (with its measures) before it changes, so that an open undo step restores
// it; an index outside the array is refused before any staff changes.
void CKvDoc::ChangeDrumTable(short nIndex, int nMode) {
    const _DRUMTABLEITEM* table = nullptr;
    if (nMode == 1 || nMode == 3) table = tableAt(static_cast<std::uint16_t>(nIndex));
    if (nMode == 4) table = tableAt(0);
    const auto index = static_cast<std::uint16_t>(nMode == 4 ? 0 : nIndex);
    const bool rederive = nMode >= 2 && nMode <= 4;
    if (CKvSystem* system = mainSystem()) {
        for (short s = 0; s < system->GetStaffNum(); ++s) {
            CKvStaff* staff = system->GetStaff(s);
            if (!staff || staff->m_byStaffType != kDrumStaffType || staff->headSize() == 0) continue;
            if (IsReqBackup() && staff->ObjectBackup(1, 0) == 1) staff = system->GetStaff(s);
            writeHead(*staff, index, table);
            if (!rederive) continue;
            for (long m = 0; m < staff->GetMeasNum(); ++m)
                if (CKvMeas* meas = staff->GetMeas(m)) quorbel::setParamFromDrumTable(*meas, 0);
        }
    }
    m_bChanged = 1;
}
