#pragma once

// Snapshot base of the objects the undo history copies (pages, blocks, staves, measures, options, page
// geometry, undo-aware pointer arrays): links a live object to its current snapshot copy. The link does not
// own the copy.
class CKvMultiBackup {
public:
    CKvMultiBackup() = default;
    CKvMultiBackup(const CKvMultiBackup&) = default;
    CKvMultiBackup& operator=(const CKvMultiBackup&) = default;
    virtual ~CKvMultiBackup() = default;

    // Pages and blocks delete their current snapshot copy here; nothing in the base.
    virtual void DeleteBackupData() {}

    CKvMultiBackup* GetCurBackupObj() const { return m_pCurBackup; }
    int IsCurrentObj() const { return m_bCurrent; }
    // This object stops being the live one; its current snapshot copy becomes it.
    void SetCurrentFlag2BackupObj();

    // Puts the other copy (m_pCurBackup) into every place of the tree that holds this object and makes
    // it the live one, linked to itself. Undo and redo run it on whichever copy is live.
    virtual void ObjectFeedback() {}
    // True for an undo-aware array whose owner slot holds it.
    virtual bool ownerHolds() const { return false; }

    CKvMultiBackup* m_pCurBackup = nullptr;
    int m_bCurrent = 1;
};

class CKvDoc;

// What the snapshot operations of the model ask of the document's undo history (undo_history.cpp).
namespace quorbel {
// CKvDoc::IsReqBackup: recording on and no MIDI file being read; false without a document.
bool docIsReqBackup(const CKvDoc* doc);
// CKvDoc::AddBackup(kind, object): files the object, whose copy is linked, in the open step and runs the
// object's feedback. 0 when recording is off.
int docAddBackup(CKvDoc* doc, short kind, CKvMultiBackup* object);
}  // namespace quorbel

inline void CKvMultiBackup::SetCurrentFlag2BackupObj() {
    m_bCurrent = 0;
    if (m_pCurBackup) m_pCurBackup->m_bCurrent = 1;
}
