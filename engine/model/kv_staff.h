// One staff of the piece across all pages: it owns the measures of its part in order and carries
// what is constant for the part (clef, staff type, lines, size, connections to its neighbours,
// start-of-line display, name, MIDI settings of its eight voices). The system owns its staves.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <memory>
#include <vector>

#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_multi_backup.h"
#include "engine/model/kv_object.h"

// Start-of-line display bits of m_byVisible.
namespace StaffVisible {
inline constexpr std::uint8_t Clef = 1;
inline constexpr std::uint8_t KeySign = 2;
inline constexpr std::uint8_t Time = 4;
inline constexpr std::uint8_t LeftLine = 8;
}  // namespace StaffVisible

inline constexpr std::uint8_t kPercussionClef = 8;
inline constexpr std::uint8_t kPercussionChannel = 9;
inline constexpr std::size_t kStaffNameChars = 32;  // name buffers, terminator included

namespace quorbel {
// The four names of a staff-name symbol's head (a count byte, then per name a length byte and its
// code-page bytes); a name that runs past the head or past kStaffNameChars - 1 bytes ends the list.
std::array<std::string, 4> readStaffNameRecord(std::span<const std::uint8_t> head);
}  // namespace quorbel

class CKvStaff : public CKvObject, public CKvMultiBackup {
public:
    CKvStaff();
    CKvStaff(const CKvStaff&) = delete;
    ~CKvStaff() override;

    // Deletes the current snapshot copy (the whole staff that owns that snapshot part).
    void DeleteBackupData() override;

    // Sets the clef and appends nMeas measures of nNum/nDen; the last gets the final bar line
    // (not on an ossia staff); then chooses the MIDI settings. 1, or 0 when a measure cannot be made.
    int Create(long nMeas, unsigned char nClef, short nNum, short nDen);

    // The staff record with its measures (engine/model/memory_records.cpp). 1, or 0.
    int Write(platform::ByteWriter& out);
    int Read(platform::ByteReader& in, quorbel::RecordReadContext& ctx);
    // Estimate of the object's size in memory, added to total (memory_sizes.cpp).
    void GetMemorySize(unsigned long& total);
    // Direct file records and buffer copies (engine/model/file_records.cpp): object part, fixed bytes,
    // measures. A non-negative count on success, -1 on failure.
    int Save(platform::ByteWriter& out);
    int Load(platform::ByteReader& in);
    int CopyToBuff(platform::ByteWriter& out);

    long GetMeasNum() const { return static_cast<long>(m_arrMeas.size()); }
    // Index in the system's ossia list (an ossia staff) or staff list; -1 when absent (engine/editing).
    short GetIndexInSystem() const;
    // Null when i is not below the count; a negative i throws quorbel::InvalidArgument.
    CKvMeas* GetMeas(long i) const;
    const std::vector<std::unique_ptr<CKvMeas>>& measures() const { return m_arrMeas; }

    // Appends n measures modelled on pRef (or on the last measure); clef nClef when below 255.
    int AddMeas(long n, CKvMeas* pRef, unsigned char nClef);
    // Inserts n measures at nAt modelled on the measure before nAt (measure 0 when nAt is 0).
    int InsertMeas(long nAt, long n, int unused);
    // Removes n measures from nAt (cut to those that exist); the number removed, -1 when nAt is
    // beyond the end.
    long RemoveMeas(long nAt, long n);
    // Keeps the ending brackets of neighbouring measures consistent.
    void EndingCheck();

    // Changes the key signature of measures nFrom..nTo (ordered, clipped); with dwFlags 0x04 the
    // bar lines at the range's ends become double bars where the key type changes.
    void ChangeKeySignature(int nFrom, int nTo, unsigned char nType, int nCount, unsigned long dwFlags, int bChordNames);
    int ChangeCustomKeySign(int nFrom, int nTo, CKvMsg& keyMsg, unsigned char nFlags);
    // Voice 0: every symbol of every measure; else the symbols of that voice.
    void DelMsg(unsigned short nVoice);
    // Moves all measures of pOther to the end of this staff.
    void Import(CKvStaff* pOther);
    // Object part, clef, staff type, lines, name and connections; the measures are rebuilt from
    // src's. The voice MIDI bytes and the display bits are not copied.
    CKvStaff& operator=(CKvStaff& src);

    void SetClefVisible(int on) { setVisible(StaffVisible::Clef, on); }
    void SetKeySignVisible(int on) { setVisible(StaffVisible::KeySign, on); }
    void SetTimeVisible(int on) { setVisible(StaffVisible::Time, on); }
    void SetLeftLineVisible(int on) { setVisible(StaffVisible::LeftLine, on); }
    // The bit itself (1, 2, 4 or 8), 0 when clear.
    int IsClefVisible() const { return m_byVisible & StaffVisible::Clef; }
    int IsKeySignVisible() const { return m_byVisible & StaffVisible::KeySign; }
    int IsTimeVisible() const { return m_byVisible & StaffVisible::Time; }
    int IsLeftLineVisible() const { return m_byVisible & StaffVisible::LeftLine; }

    // The staff's names in its kind-73 symbol: byte 4, then four names of one length byte and the
    // characters. Name buffers hold kStaffNameChars characters.
    void SetStaffNameToMsg(const char* pszName1, const char* pszName2, const char* pszName3, const char* pszName4,
                           int nStyle, int nType);
    void GetStaffNameFromMsg(char* pszName1, char* pszName2, char* pszName3, char* pszName4, int& nStyle,
                             int& nType);
    // The staff's kind-73 symbol, or null.
    CKvMsg* staffNameMsg();

    std::uint8_t m_byClef = 1;
    std::uint8_t m_byStaffType = 1;  // 1 ordinary, 2/3 percussion on clef 8, 4 own percussion clef, 5 clef 9, 6 clef 10
    std::uint8_t m_byPlay = 0;       // key offset used by the measure-content paste
    std::uint8_t m_abyChannel[8] = {};
    std::uint8_t m_abyVolume[8] = {127, 127, 127, 127, 127, 127, 127, 127};
    std::uint8_t m_abyProgram[8] = {1, 1, 1, 1, 1, 1, 1, 1};  // from 1; 0 = no program change
    std::uint8_t m_abyPlayFlag[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::uint8_t m_abyPan[8] = {64, 64, 64, 64, 64, 64, 64, 64};
    std::uint8_t m_byLines = 5;
    std::uint8_t m_byJoinBegin = 0;
    std::uint8_t m_byJoinEnd = 0;
    std::uint8_t m_byJoinMember = 0;
    char m_szName[kStaffNameChars] = {};
    std::vector<std::unique_ptr<CKvMeas>> m_arrMeas;
    std::uint8_t m_byVisible = 15;
    // Semitones added to every key of the staff when it sounds (playback and MIDI export); the notes as
    // written do not change. Kept in the staff record's two reserved bytes at offset 106, which writers
    // leave zero, so a score saved without one reads as untransposed.
    std::int16_t transposition_ = 0;

    // Drum staves (engine/editing/drum_staves.cpp) ---------------------------------------------------------
    // The clef of the staff and of every measure; the notes re-placed from their keys and re-laid. Clef 8
    // makes a drum staff (type 2) on the current drum table, every voice on MIDI channel 10. With recording
    // on the staff is snapshotted first and its live copy changed (callers take the staff again from its
    // system afterwards).
    void SetClefType(unsigned char clef);
    // ----------------------------------------------------------------------------------------------------

    // Copy and paste (engine/editing/meas_paste.cpp) ------------------------------------------------------
    // Clef, staff type, lines, connections and name, then the object part; not the measures or the voices'
    // MIDI bytes.
    void Copy(const CKvStaff& src);
    // The measures of pSource pasted into this staff's measures from nFirst on (CKvMeas::CopyMsg); with
    // bSnapshot each target is snapshotted first. 1; -1 when nFirst is beyond the staff or memory is short.
    short Paste(CKvStaff* pSource, unsigned char nVoice, short x, long nFirst, int bCut, int bAutoBeam,
                int bSnapshot);
    // ----------------------------------------------------------------------------------------------------

    // Snapshots (engine/editing/snapshot_meas.cpp) -------------------------------------------------
    // Copies the staff with all its measures and, with bRecord, files it in the open undo step so that
    // the copy takes its place in the system, the blocks and the selection. 0 when recording is off.
    int ObjectBackup(int bRecord, int bCrossStaff);
    void ObjectFeedback() override;
    int CreateFrom(CKvStaff* pSource);
    // Passes the live flag to the copy of the staff and of each of its measures.
    void SetCurrentFlag2BackupObj();
    // ----------------------------------------------------------------------------------------------------

private:
    void setVisible(std::uint8_t bit, int on) {
        m_byVisible = static_cast<std::uint8_t>(on ? (m_byVisible | bit) : (m_byVisible & ~bit));
    }
    bool isOssia() const { return m_nObjType == ObjType::OssiaStaff; }
    // A new measure of this staff (kind 2, this system, parent this staff); null after the
    // out-of-memory report.
    std::unique_ptr<CKvMeas> newMeasure();
    void chooseMidiSettings(unsigned char clef);
    void disposeMeasure(std::unique_ptr<CKvMeas> meas);
};

// The staff a symbol stands on: up through symbol levels, a measure's staff, a staff itself; null
// for anything else (a page symbol, a symbol outside the tree).
CKvStaff* GetParentStaffOfMsg(const CKvMsg& msg);
