// What the measure, staff and page edits ask of rules built elsewhere: the row removal that names a staff
// and the selected ossia block. The stand-ins of
// structure_pending_links.cpp do the plain form of each.
#pragma once

class CKvBlock;
class CKvDoc;
class CKvMeas;
class CKvStaff;

namespace quorbel {

// CKvBlock::DeleteStaff(CKvStaff*): removes the first row that shows the staff (rows below move up), its
// staff-name point and handle, and the chord positions that name it. 1 when a row went, else 0.
short blockDeleteStaffRow(CKvBlock& block, CKvStaff* staff);
// CKvPage::GetSelOssiaBlock of the current page; null when none is selected.
CKvBlock* docSelOssiaBlock(CKvDoc& doc);

}  // namespace quorbel
