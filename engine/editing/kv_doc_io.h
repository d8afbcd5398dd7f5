// What the engine stream's upgrade (CKvDoc::FileVerUp) asks of the editing operations: the text, lyric and
// custom-symbol conversions of older records (score_font.cpp) and the tremolo clean-up.
#pragma once

class CKvDoc;
class CKvMsg;

namespace quorbel {

// CKvDoc::ConvertTextMsg: a text (kinds 4, 6) of an older document to the current text form.
void docConvertTextMsg(CKvDoc& doc, CKvMsg& text);
// CKvDoc::ConvertLyricsMsg: the lyrics under a note or rest of an older document.
void docConvertLyricsMsg(CKvDoc& doc, CKvMsg& noteOrRest);
// CKvDoc::ConvertSymbolMsg: a custom symbol (kind 80) of an older document to the current record.
void docConvertSymbolMsg(CKvDoc& doc, CKvMsg& symbol);
// CKvDoc::EraseAllTremoloFlag: notes lose their tremolo flags, beam groups their stored end offsets.
void docEraseAllTremoloFlag(CKvDoc& doc);

}  // namespace quorbel
