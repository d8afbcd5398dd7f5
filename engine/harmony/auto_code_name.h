// Automatic chord naming of the first staff's melody (CKvDoc::m_AutoCodeName). A run reads the melody,
// decides the key, finds a chord for every measure or half measure, links neighbouring chords by cadence
// and progression rules, replaces the first staff's chord symbols and frees its working objects before it
// returns (auto_code_staff.h holds them).
#pragma once

class CKvDoc;
class CAutoStaff;

class CKvAutoCodeName {
public:
    CKvAutoCodeName() = default;
    CKvAutoCodeName(const CKvAutoCodeName&) = delete;
    CKvAutoCodeName& operator=(const CKvAutoCodeName&) = delete;
    virtual ~CKvAutoCodeName();

    // Stores the document; non-zero when it is not null.
    int Open(CKvDoc* pDoc);
    // The whole naming on the document given to Open; returns 1. The argument (the program alternates 0
    // and 1) does not change the result. Nothing throws out of it.
    int Process(int nVariant);
    int Close() { return 1; }
    int GetProgress() { return 1; }
    int GetVariantNum() { return 1; }

    // The steps of Process, forwarding to the staff of the run.
    void Preprocess1();
    void Preprocess2();
    void DecideCenterLevel();
    void ThinkHarmonyAB();
    void DecideNonChordNode();
    void RegisterPresentNode();
    void ProduceCandNote();
    void ProduceCode(int nVariant);
    void DeleteChordCode();
    void InsertChordCode();
    void DeleteContents();

    CAutoStaff* m_pStaff = nullptr;  // the run in progress; owned; null outside Process
    CKvDoc* m_pDoc = nullptr;
};
