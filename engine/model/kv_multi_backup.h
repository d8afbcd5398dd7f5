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

    CKvMultiBackup* m_pCurBackup = nullptr;
    int m_bCurrent = 1;
};

inline void CKvMultiBackup::SetCurrentFlag2BackupObj() {
    m_bCurrent = 0;
    if (m_pCurBackup) m_pCurBackup->m_bCurrent = 1;
}
