// The clef change the staff structure edits call.
#pragma once

class CKvDoc;
class CKvMeas;

namespace quorbel {

// CKvDoc::UpdateClefType(first, clef, x), for the staff type change (clef_key_changes.cpp).
int docUpdateClefType(CKvDoc& doc, CKvMeas* first, short clef, int x);

}  // namespace quorbel
