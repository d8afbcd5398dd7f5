// What the selection, hit tests and counts ask of the staff-name, staff-visibility and ossia rules built
// after them (staff_names.cpp, hidden_staves.cpp, ossia.cpp).
#pragma once

#include "platform/core/rect.h"

class CKvBlock;
class CKvDoc;

namespace quorbel {

// CKvDoc::GetCtrlStaffName(point): whether a staff-name handle lies under a page point.
bool docCtrlStaffName(CKvDoc& doc, POINT point);
// CKvDoc::GetSelStaff(point): whether a selected staff's handle lies under a page point.
bool docSelStaff(CKvDoc& doc, POINT point);
// The ossia block selected on the current page; null when none.
CKvBlock* docSelectedOssiaBlock(CKvDoc& doc);

// While one lives, docSelectedOssiaBlock answers null: the time signatures that the re-flow and the expansion
// of multi-measure rests set through the dialog's members go to the main staves whatever is selected.
class MainStavesOnly {
public:
    MainStavesOnly();
    ~MainStavesOnly();
    MainStavesOnly(const MainStavesOnly&) = delete;
    MainStavesOnly& operator=(const MainStavesOnly&) = delete;

private:
    bool saved_;
};

}  // namespace quorbel
