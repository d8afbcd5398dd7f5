// The MIDI import tests' fixture: the real MIDI control module registered in a private data folder, small
// Standard MIDI Files written by the test, a one-staff engine document, and a recording stand-in for the
// engine operations the import reaches through its seams.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/playback/smf_import/dlg_smf_read.h"
#include "app/playback/smf_import/smf_import_seams.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/editing/undo_history.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "midicontrol/controls/plindor_module.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/tests/smf_bytes.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box.h"

namespace partivona::smf_import_test {

namespace fs = std::filesystem;
using smf_bytes::Bytes;

// The engine operations behind the import's seams, recorded; SetClefType re-places the staff's notes
// under the new clef so that a rendered import looks as it will once the engine has the operation.
class RecordingImportOps : public SmfImportOps {
public:
    bool available(SmfImportOp) const override { return true; }
    int SetTempoSign(CKvDoc&, CKvMsg& mark, int beatUnit, int bpm, int, const std::array<std::uint8_t, 5>&, int,
                     int) override {
        tempos.push_back(bpm);
        mark.m_wType = static_cast<std::uint16_t>(beatUnit);
        return 1;
    }
    void SetClefType(CKvStaff& staff, std::uint8_t clef) override {
        clefs.emplace_back(staff.GetIndexInSystem(), clef);
        staff.m_byClef = clef;
        for (long i = 0; i < staff.GetMeasNum(); ++i) {
            staff.GetMeas(i)->m_byClef = clef;
            staff.GetMeas(i)->SetParamFromMidiKey();
        }
    }
    std::vector<std::pair<short, int>> clefs;  // (staff, clef)
    std::vector<int> tempos;
};

// Events of a track.
inline Bytes noteOn(std::uint32_t delta, int channel, int key, int velocity = 100) {
    return smf_bytes::ev(delta, {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                                 static_cast<std::uint8_t>(velocity)});
}
inline Bytes noteOff(std::uint32_t delta, int channel, int key) {
    return smf_bytes::ev(delta, {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 64});
}
inline Bytes lyric(std::uint32_t delta, const std::string& text) { return smf_bytes::ev(delta, smf_bytes::metaText(5, text)); }
inline Bytes timeSig(int numerator, int power) {
    return smf_bytes::ev(0, smf_bytes::meta(0x58, {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(power), 24, 8}));
}
inline Bytes tempo(std::uint32_t micros) {
    return smf_bytes::ev(0, smf_bytes::meta(0x51, {static_cast<std::uint8_t>(micros >> 16),
                                                   static_cast<std::uint8_t>(micros >> 8), static_cast<std::uint8_t>(micros)}));
}
inline Bytes program(std::uint32_t delta, int channel, int number) {
    return smf_bytes::ev(delta, {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(number)});
}
inline Bytes control(std::uint32_t delta, int channel, int controller, int value) {
    return smf_bytes::ev(delta, {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(controller),
                                 static_cast<std::uint8_t>(value)});
}
// Notes one after another: (key, ticks) pairs, each note ending where the next starts.
inline Bytes melody(int channel, const std::vector<std::pair<int, std::uint32_t>>& notes) {
    Bytes out;
    for (const auto& [key, ticks] : notes) {
        const Bytes on = noteOn(0, channel, key);
        const Bytes off = noteOff(ticks, channel, key);
        out.insert(out.end(), on.begin(), on.end());
        out.insert(out.end(), off.begin(), off.end());
    }
    return out;
}
// A format-1 file: a conductor track (which the read merges into the first track), then the tracks.
inline Bytes smfOf(std::uint16_t division, const std::vector<Bytes>& tracks, const Bytes& conductor = {}) {
    Bytes out = smf_bytes::header(1, static_cast<std::uint16_t>(tracks.size() + 1), division);
    const Bytes first = smf_bytes::track(conductor);
    out.insert(out.end(), first.begin(), first.end());
    for (const Bytes& t : tracks) {
        const Bytes chunk = smf_bytes::track(t);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

class SmfImport : public ::testing::Test {
public:
    void SetUp() override {
        dir_ = platform::testing::freshScratchDir("partivona_smf_import",
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("PARTIVONA_DATA_DIR", dir_.c_str(), 1);
        plindor::resetPlindorContext();
        platform::ui::uiContext().presenter = &presenter;
        ASSERT_EQ(DllRegisterServer(), platform::com::S_OK);
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(1, 1, 1, 4, 4), 1);
        doc.m_bUndoOn = 1;
    }
    void TearDown() override {
        plindor::resetPlindorContext();
        platform::ui::uiContext().reset();
        unsetenv("PARTIVONA_DATA_DIR");
        SetMidiFileRead(0);
    }

    std::string write(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Runs the dialog as the opener does; hook sees the dialog before it runs.
    template <typename Hook>
    int importInto(CKvDoc& target, const std::string& path, int quantCode, Hook&& hook) {
        SetMidiFileRead(1);
        CDlgSMFRead dialog(target, nullptr, path, quantCode, ops, nullptr);
        hook(dialog);
        return dialog.DoModal();
    }
    template <typename Hook>
    int import(const std::string& path, int quantCode, Hook&& hook) {
        return importInto(doc, path, quantCode, std::forward<Hook>(hook));
    }
    int import(const std::string& path, int quantCode = 5) {
        return import(path, quantCode, [](CDlgSMFRead&) {});
    }

    CKvStaff* staff(short s) { return doc.mainSystem()->GetStaff(s); }
    CKvMeas* meas(short s, long m) { return staff(s) ? staff(s)->GetMeas(m) : nullptr; }
    // The notes and rests of a measure in their order (members of beam groups in place of the group).
    static std::vector<CKvMsg*> notesOf(CKvObject& holder) {
        std::vector<CKvMsg*> out;
        for (short i = 0; i < holder.GetMsgNum(); ++i) {
            CKvMsg* m = holder.GetMsg(i);
            if (!m) continue;
            if (m->m_nKind == MsgKind::Beam) {
                const auto inner = notesOf(*m);
                out.insert(out.end(), inner.begin(), inner.end());
            } else if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) {
                out.push_back(m);
            }
        }
        return out;
    }
    static std::vector<CKvMsg*> ofKind(CKvObject& holder, std::uint8_t kind) {
        std::vector<CKvMsg*> out;
        for (short i = 0; i < holder.GetMsgNum(); ++i)
            if (CKvMsg* m = holder.GetMsg(i); m && m->m_nKind == kind) out.push_back(m);
        return out;
    }

    CKvDoc doc;
    RecordingImportOps ops;
    platform::ui::RecordingMessagePresenter presenter;

private:
    fs::path dir_;
};

}  // namespace partivona::smf_import_test
