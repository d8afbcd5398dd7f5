// What the clef, key-signature and bar-type changes ask of the ossia blocks, and the clef change the staff
// structure edits call. The ossia calls answer "no ossia block selected" until the ossia blocks exist
// (clef_key_pending_links.cpp).
#pragma once

class CKvBlock;
class CKvDoc;
class CKvMeas;
class CKvPage;

namespace quorbel {

// CKvPage::GetSelOssiaBlock: the page's selected ossia block; null when none.
CKvBlock* pageSelOssiaBlock(CKvPage* page);
// CKvDoc::IsOssiaSelected: 1 when the current block is an ossia block or the current page has a selected
// ossia block.
int docIsOssiaSelected(CKvDoc& doc);
// CKvDoc::UpdateClefType(first, clef, x), for the staff type change (clef_key_changes.cpp).
int docUpdateClefType(CKvDoc& doc, CKvMeas* first, short clef, int x);

}  // namespace quorbel
