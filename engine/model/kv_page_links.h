#pragma once

// What pages, blocks and the note rules ask of their engine document. The document's code
// (engine/editing) defines these; the model only sees this seam, so dependencies keep pointing from
// editing to model.

class CKvBlock;
class CKvDoc;
class CKvFileInfo;
class CKvPage;

namespace quorbel {

// The document's page geometry; null without a document.
CKvFileInfo* pageDocFileInfo(const CKvDoc* doc);
// The document's staff-line spacing m_nLineSpace (0 without a document).
int pageDocLineSpace(const CKvDoc* doc);
// Sets the document's modified flag.
void pageDocSetChanged(CKvDoc* doc);
// Offers a block removed from its page to the open undo step (record kind 262). True when the step keeps
// it; a block that is not kept is deleted by the caller.
bool pageDocKeepRemovedBlock(CKvDoc* doc, CKvBlock* block);
// Offers a page to the open undo step as added (true) or removed (false) (record kind 263). True when the
// step keeps a removed page.
bool pageDocBackupPage(CKvDoc* doc, CKvPage* page, bool added);
// The document's slashed-grace option (grace notes get the slash mark when it is 1); 0 without a document.
int pageDocSlashedGrace(const CKvDoc* doc);

}  // namespace quorbel
