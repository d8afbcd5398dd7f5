/*
 * Drives the three controls as a host would: each test makes them by class id through the
 * component layer, calls their members by dispatch id, and checks return values, out variables,
 * events and the songs behind them. The songs belong to the shared context and not to a control,
 * so a test can load through one control and look at the result directly or through another.
 * Buffers are mostly filled with 0xEE first, so that a byte written too far shows up. The fixture
 * sets up fresh songs, fake devices and a private folder for each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>

#include "midicontrol/controls/tests/controls_fixture.h"
#include "midicontrol/controls/varl_control.h"
#include "midicontrol/controls/varl_file_ctrl.h"
#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/tests/smf_bytes.h"
#include "platform/gdi/recording_device.h"

namespace controltest {
namespace {

using namespace smf_bytes;
namespace file = varl::file;
namespace play = varl::play;
namespace rec = varl::rec;

// One track: its name, a system exclusive message, a program change and a note C4 of velocity 100 from tick 0 to 480.
Bytes smallSmf(const std::string& name = "Melody") {
    // Times are deltas, so the note off at 480 ends a note of 480 ticks, one quarter at this
    // division. The 4 after F0 is the length of the rest of the message, its closing F7 included.
    return cat({header(0, 1, 480),
                track(cat({ev(0, metaText(0x03, name)), ev(0, {0xF0, 0x04, 0x7E, 0x7F, 0x09, 0xF7}),
                           ev(0, {0xC0, 0x05}), ev(0, {0x90, 60, 100}),
                           ev(480, {0x80, 60, 0})}))});
}

// Only borrows the bytes: the vector has to outlive the call and must not be resized meanwhile.
com::ByteBuffer buffer(std::vector<std::uint8_t>& bytes) {
    return {bytes.data(), static_cast<std::int32_t>(bytes.size())};
}

// Registration ---------------------------------------------------------------------------------------

TEST_F(Controls, RegistersEveryControlAndPageAndCreatesTheControlsByClassId) {
    for (const auto& [clsid, progId] : {std::pair{varl::kClsidVarlFile, varl::kProgIdVarlFile},
                                        std::pair{varl::kClsidVarlPlay, varl::kProgIdVarlPlay},
                                        std::pair{varl::kClsidVarlRec, varl::kProgIdVarlRec}}) {
        EXPECT_EQ(com::ClassValue(clsid, "ProgID"), progId);
        // The value is stored as decimal text, so 0x20191 is compared as "131473", while the
        // control itself returns the number.
        EXPECT_EQ(com::ClassValue(clsid, "MiscStatus"), std::to_string(0x20191));
        EXPECT_EQ(com::ClassValue(clsid, "TypeLib"), com::toString(varl::kTypeLibId));
        com::Control& control = make(clsid);
        EXPECT_EQ(control.MiscStatus(), 0x20191u);
    }
    for (const auto& clsid : {varl::kClsidVarlFilePropPage, varl::kClsidVarlPlayPropPage, varl::kClsidVarlRecPropPage}) {
        // Pages are made as plain objects without a site, so the cast is what proves that the
        // class id leads to a property page.
        std::unique_ptr<com::ComObject> page;
        ASSERT_EQ(context.CreateInstance(clsid, nullptr, page), com::S_OK);
        auto* asPage = dynamic_cast<com::PropertyPage*>(page.get());
        ASSERT_TRUE(asPage);
        EXPECT_EQ(asPage->Caption(), "General");
    }
}

TEST_F(Controls, RefusesTheFourthControlAndUnknownIds) {
    // Starts as a pointer that is not null, so the check for null below proves that the failed
    // call cleared it. It is never followed.
    com::ClassFactory* factory = reinterpret_cast<com::ClassFactory*>(1);
    EXPECT_EQ(DllGetClassObject(&varl::kClsidVarlFunc, &factory), com::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    constexpr auto unknown = com::guidOf("{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(DllGetClassObject(&unknown, &factory), com::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(com::ModuleOfClass(varl::kClsidVarlFunc)) << "the fourth control is not registered";
    std::unique_ptr<com::Control> control;
    EXPECT_EQ(context.CreateControl(varl::kClsidVarlFunc, &site, control), com::REGDB_E_CLASSNOTREG);

    // It is only listed in the type library.
    const com::TypeLibInfo* lib = DllGetTypeLib();
    // Stops the test here if the list is shorter, because the checks below index its fourth entry.
    ASSERT_EQ(lib->coclasses.size(), 4u);
    EXPECT_EQ(lib->name, "DUDOZULib");
    EXPECT_FALSE(lib->coclasses[3].creatable);
    EXPECT_TRUE(lib->coclasses[3].dispatch.find("LoadFile"));
}

TEST_F(Controls, RegistrationFailuresNameTheirStep) {
    {
        // A folder cannot be made beneath a regular file, so nothing can be stored under
        // "plain/sub". The type library is the first step of both calls, so its code comes back
        // from both.
        std::ofstream(data / "plain") << "x";
        ScopedDataDir blocked((data / "plain" / "sub").string());
        EXPECT_EQ(DllRegisterServer(), com::SELFREG_E_TYPELIB);
        EXPECT_EQ(DllUnregisterServer(), com::SELFREG_E_TYPELIB);
    }
    const auto classes = std::filesystem::path(com::registryDir()) / "Classes.ini";
    // The type library step still succeeds with a folder in place of Classes.ini, which is why the
    // failure now carries the code of the class step.
    std::filesystem::remove(classes);
    std::filesystem::create_directory(classes);  // the class step cannot write its file
    EXPECT_EQ(DllRegisterServer(), com::SELFREG_E_CLASS);
    // Removes the folder, so that the next registration can write the file again.
    std::filesystem::remove(classes);
    EXPECT_EQ(DllRegisterServer(), com::S_OK);
    EXPECT_EQ(DllUnregisterServer(), com::S_OK);
    EXPECT_FALSE(com::ModuleOfClass(varl::kClsidVarlPlay));
}

TEST_F(Controls, ModuleCanUnloadOnlyWhenNoObjectLives) {
    EXPECT_EQ(DllCanUnloadNow(), com::S_OK);
    // Creation goes through a factory, which raises the module's count of live objects; destroying
    // the control brings it back to zero.
    com::Control& control = make(varl::kClsidVarlPlay);
    EXPECT_EQ(DllCanUnloadNow(), com::S_FALSE);
    destroy(control);
    EXPECT_EQ(DllCanUnloadNow(), com::S_OK);
}

// Dispatch -------------------------------------------------------------------------------------------

// Right-typed arguments for a member: zeros, a missing file, out variables and buffers.
struct Arguments {
    std::vector<com::Variant> values;
    std::array<std::int16_t, 16> shorts{};
    std::array<std::int32_t, 16> longs{};
    std::vector<std::vector<std::uint8_t>> buffers;

    // Builds one value per parameter type. Each reference parameter gets its own slot in shorts or
    // longs, which limits a member to 16 of each kind. The values point into this object, so it
    // has to stay in place while they are used.
    explicit Arguments(const std::vector<com::VarType>& types, const std::string& missingFile) {
        buffers.reserve(types.size());
        std::size_t s = 0, l = 0;
        for (com::VarType t : types) {
            switch (t) {
            case com::VarType::Empty: values.emplace_back(); break;
            case com::VarType::Short: values.emplace_back(std::int16_t{0}); break;
            case com::VarType::Long: values.emplace_back(std::int32_t{0}); break;
            case com::VarType::String: values.emplace_back(missingFile); break;
            case com::VarType::ShortRef: values.emplace_back(&shorts[s++]); break;
            case com::VarType::LongRef: values.emplace_back(&longs[l++]); break;
            case com::VarType::Bytes:
                buffers.emplace_back(64, 0);
                values.emplace_back(com::ByteBuffer{buffers.back().data(), 64});
                break;
            }
        }
    }
};

// Something else of another type for an argument of type t.
com::Variant wrongFor(com::VarType t) {
    // A Long is what most types get as the wrong value, so a Short parameter is expected to refuse
    // it too: the controls do not convert between number types. A Long parameter needs something
    // else, hence the string.
    return t == com::VarType::Long ? com::Variant(std::string("x")) : com::Variant(std::int32_t{1});
}

TEST_F(Controls, EveryMemberChecksItsArgumentsAndUnknownIdsFail) {
    const std::string path = writeFile("small.mid", smallSmf());
    const std::string missing = (data / "missing.mid").string();
    for (const auto& clsid : {varl::kClsidVarlFile, varl::kClsidVarlPlay, varl::kClsidVarlRec}) {
        com::Control& control = make(clsid);
        // A song to act on: the file read, measure 0 of the play song.
        ASSERT_EQ(com::Call(make(varl::kClsidVarlFile), file::LoadFile, path).value, 0);
        // Selects a measure so that members acting on the current one have something to work on.
        playSong().SelectMeas(0);
        for (const com::FuncDesc& f : control.DispatchInfo().members) {
            SCOPED_TRACE(control.DispatchInfo().name + "." + f.name);
            Arguments right(f.params, missing);
            com::Variant result;
            const com::HRESULT hr = control.Invoke(f.id, f.kind, right.values, result);
            // Zeros may be out of range for a member, which then raises an exception of its own.
            // What must not come back here is a complaint about the count or type of the
            // arguments.
            EXPECT_TRUE(hr == com::S_OK || hr == com::DISP_E_EXCEPTION) << std::hex << hr;
            // A member without parameters has nothing to leave out or mistype, and the end() - 1
            // below would be invalid for it.
            if (f.params.empty()) continue;
            std::vector<com::Variant> fewer(right.values.begin(), right.values.end() - 1);
            EXPECT_EQ(control.Invoke(f.id, f.kind, fewer, result), com::DISP_E_BADPARAMCOUNT);
            for (std::size_t i = 0; i < f.params.size(); ++i) {
                // Starts again from the right values each time, so exactly one argument is wrong
                // and a refusal can be put down to it.
                std::vector<com::Variant> wrong = right.values;
                wrong[i] = wrongFor(f.params[i]);
                EXPECT_EQ(control.Invoke(f.id, f.kind, wrong, result), com::DISP_E_TYPEMISMATCH) << "argument " << i;
            }
        }
        com::Variant result;
        // The id 40 belongs to no member of these three controls.
        EXPECT_EQ(control.Invoke(40, com::InvokeKind::Method, {}, result), com::DISP_E_MEMBERNOTFOUND);
    }
    com::Control& fileCtrl = make(varl::kClsidVarlFile);
    // These two are absent from the member list but still answer when called by id, as the calls
    // below show. A host that goes by the list alone will not find them.
    EXPECT_FALSE(fileCtrl.DispatchInfo().find("ReQuantize"));
    EXPECT_FALSE(fileCtrl.DispatchInfo().find("RcpToMidi"));
    EXPECT_TRUE(fileCtrl.DispatchInfo().find("SetCurrentEvent"));
    EXPECT_TRUE(com::Call(fileCtrl, file::ReQuantize, S{16}).ok()) << "reachable by id";
    EXPECT_EQ(com::Call(fileCtrl, file::RcpToMidi, missing, (data / "out.mid").string()).value, -1);
    // Each of the 11 properties counts twice, once for get and once for put, so the total is 22 +
    // 26 + 1 = 49.
    EXPECT_EQ(fileCtrl.DispatchInfo().members.size(), 11u * 2 + 26u + 1u) << "properties, listed methods, about box";
}

// The file control -----------------------------------------------------------------------------------

TEST_F(Controls, LoadFileReportsProgressAndEndsWithEndRead) {
    com::Control& control = make(varl::kClsidVarlFile);
    RecordingSink sink;
    control.Advise(&sink);
    EXPECT_EQ(com::Call(control, file::LoadFile, (data / "missing.mid").string()).value, -1);
    // A read that fails returns -1 and does not announce an end, so a host cannot rely on the
    // event alone to learn that a load is over.
    EXPECT_EQ(sink.count(file::EndRead.id), 0);

    sink.heard.clear();
    ASSERT_EQ(com::Call(control, file::LoadFile, writeFile("small.mid", smallSmf())).value, 0);
    ASSERT_FALSE(sink.heard.empty());
    EXPECT_EQ(sink.heard.back().id, file::EndRead.id);
    EXPECT_EQ(sink.count(file::EndRead.id), 1);
    EXPECT_GT(sink.count(file::UpdateProgress.id), 0);
    bool loading = false;
    for (const auto& h : sink.heard) {
        if (h.id != file::OutMsg.id || h.text != "Loading the track 1 ...") continue;
        loading = true;
        // The second argument is the length with the closing zero: the text has 23 characters, so
        // 24 is expected.
        EXPECT_EQ(std::get<std::int16_t>(h.args[1]), static_cast<std::int16_t>(h.text.size() + 1));
    }
    EXPECT_TRUE(loading);
    EXPECT_EQ(com::Call(control, file::GetTrackNum).value, 1);
}

// A file of 10,000 empty tracks reads through the control with its progress events: what the read costs
// follows what the tracks hold, and the tracks without events are dropped (the song keeps its first).
TEST_F(Controls, LoadFileOfTenThousandEmptyTracks) {
    Bytes bytes = header(1, 10000, 480);
    for (int i = 0; i < 10000; ++i) {
        // A track chunk with no events in it; the file still announces all 10,000 in its header.
        const Bytes empty = track({});
        bytes.insert(bytes.end(), empty.begin(), empty.end());
    }
    com::Control& control = make(varl::kClsidVarlFile);
    RecordingSink sink;
    control.Advise(&sink);
    ASSERT_EQ(com::Call(control, file::LoadFile, writeFile("empty.mid", bytes)).value, 0);
    EXPECT_EQ(com::Call(control, file::GetTrackNum).value, 1);
    // The end is reported once for the file, not once for each track.
    EXPECT_EQ(sink.count(file::EndRead.id), 1);
}

// A sink of EndRead builds from the song and frees it there: the read no longer holds the song.
TEST_F(Controls, EndReadSinkMayResetTheBuffer) {
    com::Control& control = make(varl::kClsidVarlFile);
    struct ResettingSink : com::EventSink {
        com::Control* control = nullptr;
        // The start values cannot come from a successful call, so they would show that the event
        // never arrived.
        S tracks = -1;
        com::HRESULT reset = com::E_POINTER;
        // Runs inside LoadFile, before that call has returned. Freeing the song here is allowed
        // only because the read has finished with it by the time EndRead is sent.
        void OnEvent(com::DISPID id, std::span<const com::Variant>) override {
            if (id != file::EndRead.id) return;
            tracks = com::Call(*control, file::GetTrackNum).value;
            reset = com::Call(*control, file::ResetBuffer).hr;
        }
    } sink;
    sink.control = &control;
    control.Advise(&sink);
    ASSERT_EQ(com::Call(control, file::LoadFile, writeFile("small.mid", smallSmf())).value, 0);
    EXPECT_EQ(sink.tracks, 1);
    EXPECT_EQ(sink.reset, com::S_OK);
    EXPECT_EQ(com::Call(control, file::GetMeasNum).value, 0) << "the song is freed";
}

TEST_F(Controls, GetMidiEventGivesEveryFieldOfANote) {
    com::Control& control = make(varl::kClsidVarlFile);
    ASSERT_EQ(com::Call(control, file::LoadFile, writeFile("small.mid", smallSmf())).value, 0);
    // The song is read directly here, and the values the control hands out are then compared with
    // it field by field.
    CTrack* track = fileSong().GetTrack(0);
    ASSERT_TRUE(track);
    L index = -1;
    for (L i = 0; i < track->GetEventNum(); ++i)
        if (track->GetEvent(i)->IsNoteOn()) index = i;
    ASSERT_GE(index, 0);
    const CMidiEvent& note = *track->GetEvent(index);
    // The status is in the lowest byte and the note above it: 0x90 and 60 (0x3C) give 0x3C90. The
    // velocity lies in the third byte, which the mask leaves out.
    ASSERT_EQ(note.m_lShortMsg & 0xFFFF, 0x3C90u);

    L msg = 0, release = 0, duration = 0;
    // The short variables start at -1, so one that the call forgot to write would not pass for a
    // zero in the event.
    S meas = -1, beat = -1, time = -1, delay = -1, type = -1, longSize = -1, reserved = -1;
    std::vector<std::uint8_t> bytes(8, 0xEE);
    const auto r = com::Call(control, file::GetMidiEvent, L{0}, index, &msg, &release, &duration, &meas, &beat, &time,
                             &delay, &type, buffer(bytes), &longSize, &reserved);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(msg), note.m_lShortMsg);
    EXPECT_EQ(static_cast<std::uint32_t>(release), note.m_lReleaseMsg);
    EXPECT_EQ(duration, note.m_lDuration);
    EXPECT_EQ(meas, note.m_lMeasID);
    EXPECT_EQ(beat, note.m_byBeatID);
    EXPECT_EQ(time, note.m_lTime);
    EXPECT_EQ(delay, note.m_lDelay);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(longSize, 0);
    EXPECT_EQ(reserved, static_cast<S>(note.m_nStatus));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(8, 0xEE)) << "a short event writes no long bytes";

    // SetCurrentEvent loads the same into the properties.
    EXPECT_EQ(com::Call(control, file::SetCurrentEvent, S{0}, index).value, 1);
    EXPECT_EQ(com::Get(control, file::nIsShortMsg).value, 1);
    EXPECT_EQ(com::Get(control, file::lShortMsg).value, msg);
    EXPECT_EQ(com::Get(control, file::nType).value, 2);
}

TEST_F(Controls, LongMessagesAreCopiedOnlyIntoTheBufferGiven) {
    com::Control& control = make(varl::kClsidVarlFile);
    ASSERT_EQ(com::Call(control, file::LoadFile, writeFile("small.mid", smallSmf())).value, 0);
    CTrack* track = fileSong().GetTrack(0);
    L index = -1;
    for (L i = 0; i < track->GetEventNum(); ++i)
        if (track->GetEvent(i)->GetLongMsgSize() > 0) index = i;
    ASSERT_GE(index, 0) << "the system exclusive message is a long event";
    const L size = com::Call(control, file::GetLongEventSize, L{0}, index).value;
    // The size has to be above 2, or the buffer of two bytes below would not cut the message.
    ASSERT_GT(size, 2);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 4, 0xEE);
    // Claims two bytes of a larger vector, so writing too far would hit bytes[2], which is still
    // part of the vector and can be checked.
    com::ByteBuffer small{bytes.data(), 2};
    ASSERT_TRUE(com::Call(control, file::GetLongEvent, L{0}, index, small).ok());
    EXPECT_EQ(bytes[2], 0xEE) << "wrote past the buffer";
    ASSERT_TRUE(com::Call(control, file::GetLongEvent, L{0}, index, buffer(bytes)).ok());
    // The vector is four bytes longer than the message; the first of them must still hold its
    // filler after the full copy.
    EXPECT_EQ(bytes[static_cast<std::size_t>(size)], 0xEE);
    // SetCurrentEvent refuses a long event and clears nIsShortMsg.
    EXPECT_EQ(com::Call(control, file::SetCurrentEvent, S{0}, index).value, -1);
    EXPECT_EQ(com::Get(control, file::nIsShortMsg).value, 0);
}

TEST_F(Controls, OutOfRangeIndexesRaiseAndLeaveTheSongAlone) {
    com::Control& fileCtrl = make(varl::kClsidVarlFile);
    com::Control& playCtrl = make(varl::kClsidVarlPlay);
    ASSERT_EQ(com::Call(fileCtrl, file::LoadFile, writeFile("small.mid", smallSmf())).value, 0);
    // The counts are taken before the bad calls and compared after them, to show that a refused
    // index neither adds nor removes a track or event.
    const L tracks = fileSong().GetTrackCount();
    const L events = fileSong().GetTrack(0)->GetEventNum();
    L l = 0;
    S s = 0;
    std::vector<std::uint8_t> bytes(16);
    EXPECT_EQ(com::Call(fileCtrl, file::GetEventNum, S{5}).hr, com::DISP_E_EXCEPTION);
    // An index equal to the count is the first invalid one, since valid events run from 0 to
    // events - 1.
    EXPECT_EQ(com::Call(fileCtrl, file::GetLongEventSize, L{0}, events).hr, com::DISP_E_EXCEPTION);
    EXPECT_EQ(com::Call(fileCtrl, file::GetLongEvent, L{-1}, L{0}, buffer(bytes)).hr, com::DISP_E_EXCEPTION);
    EXPECT_EQ(com::Call(fileCtrl, file::GetMidiEvent, L{0}, L{events}, &l, &l, &l, &s, &s, &s, &s, &s, buffer(bytes), &s,
                        &s).hr,
              com::DISP_E_EXCEPTION);
    EXPECT_EQ(com::Call(fileCtrl, file::GetMeasParam, L{100000}, &s, &s, &l, &s, &s, &s).hr, com::DISP_E_EXCEPTION);
    EXPECT_EQ(fileSong().GetTrackCount(), tracks);
    EXPECT_EQ(fileSong().GetTrack(0)->GetEventNum(), events);

    // The same check for adding to songs: a refused measure must not make the play song longer,
    // and the staging song has to stay without measures.
    const L measures = playSong().GetMeasNum();
    EXPECT_EQ(com::Call(playCtrl, play::AddNoteOn, S{0}, S{0}, L{-1}, L{0}, L{0}, S{60}, S{100}, L{480}).hr,
              com::DISP_E_EXCEPTION);
    EXPECT_EQ(com::Call(playCtrl, play::AddNoteOn, S{-1}, S{0}, L{0}, L{0}, L{0}, S{60}, S{100}, L{480}).hr,
              com::DISP_E_EXCEPTION);
    EXPECT_EQ(com::Call(playCtrl, play::OneMeasToScore, L{70000}).hr, com::DISP_E_EXCEPTION);
    EXPECT_EQ(playSong().GetMeasNum(), measures);
    EXPECT_EQ(plindor::plindorContext().stagingSong().GetMeasNum(), 0);
}

TEST_F(Controls, APropertyPutMarksTheControlModified) {
    com::Control& control = make(varl::kClsidVarlFile);
    // The object made by the factory derives from CVarlFileCtrl, so the cast gives access to a
    // method that the component interface does not offer.
    auto& asFile = dynamic_cast<plindor::CVarlFileCtrl&>(control);
    EXPECT_FALSE(asFile.IsModified());
    EXPECT_EQ(com::Put(control, file::nDelay, S{12}), com::S_OK);
    EXPECT_TRUE(asFile.IsModified());
    EXPECT_EQ(com::Get(control, file::nDelay).value, 12);
}

TEST_F(Controls, TrackNamesAreCutAndEndWithinTheBuffer) {
    com::Control& control = make(varl::kClsidVarlFile);
    const std::string longName(40, 'n');
    ASSERT_EQ(com::Call(control, file::LoadFile, writeFile("named.mid", smallSmf(longName))).value, 0);
    const std::string name = fileSong().GetTrack(0)->m_strName;
    ASSERT_GE(name.size(), 32u);

    std::vector<std::uint8_t> bytes(64, 0xEE);
    // A name is cut to 32 characters whatever the room: of the 40 loaded, 32 are copied, the zero
    // goes to index 32, and index 33 keeps its filler. The return value does not count the zero.
    EXPECT_EQ(com::Call(control, file::GetTrackName, S{0}, buffer(bytes)).value, 32);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 32), name.substr(0, 32));
    EXPECT_EQ(bytes[32], 0);
    EXPECT_EQ(bytes[33], 0xEE);

    std::vector<std::uint8_t> tiny(8, 0xEE);
    // With a capacity of 5 the buffer sets the limit instead: four characters and the zero.
    com::ByteBuffer five{tiny.data(), 5};
    EXPECT_EQ(com::Call(control, file::GetTrackName, S{0}, five).value, 4);
    EXPECT_EQ(tiny[4], 0);
    EXPECT_EQ(tiny[5], 0xEE);
    EXPECT_EQ(com::Call(control, file::GetTrackName, S{1}, buffer(bytes)).value, 0) << "past the count";
}

TEST_F(Controls, LoadFileCalledAgainByThePumpFails) {
    com::Control& control = make(varl::kClsidVarlFile);
    const std::string path = writeFile("small.mid", smallSmf());
    S inner = 99;
    bool called = false;
    site.onPump = [&] {
        if (called) return;
        // Set before the inner call, so that pumps caused by that call return at once instead of
        // calling LoadFile again without end.
        called = true;
        inner = com::Call(control, file::LoadFile, path).value;
    };
    EXPECT_EQ(com::Call(control, file::LoadFile, path).value, 0);
    EXPECT_GT(site.pumps, 0);
    // The value 99 would mean the inner call was never made, and 0 that a second read started
    // within the first. The outer read is not disturbed and still returns 0.
    EXPECT_EQ(inner, -1);
}

TEST_F(Controls, SaveFileWritesTheFileSongAndReportsFailure) {
    com::Control& control = make(varl::kClsidVarlFile);
    ASSERT_EQ(com::Call(control, file::LoadFile, writeFile("small.mid", smallSmf())).value, 0);
    const auto out = data / "saved.mid";
    EXPECT_EQ(com::Call(control, file::SaveFile, out.string()).value, 0);
    // The header chunk of a MIDI file takes 14 bytes, so a larger file holds at least some track
    // data.
    EXPECT_GT(std::filesystem::file_size(out), 14u);
    EXPECT_EQ(com::Call(control, file::SaveFile, (data / "no" / "such" / "x.mid").string()).value, -1);

    com::Control& playCtrl = make(varl::kClsidVarlPlay);
    EXPECT_EQ(com::Call(playCtrl, play::SaveFile, (data / "no" / "such" / "y.mid").string()).value, -1);
}

// The play and record controls -----------------------------------------------------------------------

TEST_F(Controls, PlayControlEdgeCases) {
    com::Control& control = make(varl::kClsidVarlPlay);
    // A channel message of track 0 goes to track 1, a tempo to track 0.
    std::vector<std::uint8_t> none;
    ASSERT_TRUE(com::Call(control, play::AddMidiMsg, S{0}, L{0}, L{0}, L{0x0005C0}, com::ByteBuffer{}, S{0}).ok());
    // The top byte 1 marks a tempo and the lower 24 bits hold its microseconds per quarter: 400000
    // is 150 quarters a minute. The message above it is a program change, with C0 in the lowest
    // byte and program 5 next to it.
    ASSERT_TRUE(com::Call(control, play::AddMidiMsg, S{0}, L{0}, L{0}, L{0x01000000 | 400000}, com::ByteBuffer{}, S{0}).ok());
    CScore& staging = plindor::plindorContext().stagingSong();
    ASSERT_GE(staging.GetTrackCount(), 2);
    EXPECT_EQ(staging.GetTrack(1)->GetEventNum(), 1);
    EXPECT_EQ(staging.GetTrack(0)->GetEventNum(), 1);

    // Play order 5, 5, then -1 leaves 5.
    ASSERT_TRUE(com::Call(control, play::SetNextPlayMeasID, L{0}, L{5}).ok());
    // A first argument of 0 appends the measure, and a repeat is kept as an entry of its own. With
    // -1 one entry is taken off again and the second argument plays no part in the result.
    ASSERT_TRUE(com::Call(control, play::SetNextPlayMeasID, L{0}, L{5}).ok());
    EXPECT_EQ(playSong().m_playOrder, (std::vector<std::int32_t>{5, 5}));
    ASSERT_TRUE(com::Call(control, play::SetNextPlayMeasID, L{-1}, L{0}).ok());
    EXPECT_EQ(playSong().m_playOrder, (std::vector<std::int32_t>{5}));

    // Without a device no playing time; a second opening counts, the first close keeps it open.
    EXPECT_EQ(com::Call(control, play::GetPlayingTime).value, -1);
    // The device counts its openings: 1 is returned only by the call that really opens or closes
    // it. The count goes 1, 2, 1, 0 here, so the second open and the first close both return 0.
    EXPECT_EQ(com::Call(control, play::StrmDevOpen, S{0}).value, 1);
    EXPECT_EQ(com::Call(control, play::StrmDevOpen, S{0}).value, 0);
    EXPECT_EQ(com::Call(control, play::StrmDevClose, S{0}).value, 0);
    EXPECT_EQ(com::Call(control, play::IsOpen, S{0}).value, 1);
    EXPECT_EQ(com::Call(control, play::StrmDevClose, S{0}).value, 1);
    EXPECT_EQ(com::Call(control, play::IsOpen, S{0}).value, 0);
}

TEST_F(Controls, PlayStartCalledByThePumpWhileStoppingIsRefused) {
    com::Control& control = make(varl::kClsidVarlPlay);
    // Each measure is 1920 ticks long, four quarters of 480. Its notes are staged first,
    // OneMeasToScore then passes the measure to the play song, and only then is it put into the
    // play order.
    for (L m = 0; m < 4; ++m) {
        ASSERT_TRUE(com::Call(control, play::SetPlayTimeToMeas, m, L{1920}).ok());
        ASSERT_TRUE(com::Call(control, play::AddNoteOn, S{0}, S{0}, m, L{0}, L{0}, S{60}, S{100}, L{480}).ok());
        ASSERT_TRUE(com::Call(control, play::AddNoteOff, S{0}, S{0}, m, L{480}, S{60}, S{0}).ok());
        ASSERT_TRUE(com::Call(control, play::OneMeasToScore, m).ok());
        ASSERT_TRUE(com::Call(control, play::SetNextPlayMeasID, L{0}, m).ok());
    }
    ASSERT_EQ(com::Call(control, play::StrmDevOpen, S{0}).value, 1);
    sink.keepBuffers(true);  // the stop waits, pumping the host
    ASSERT_TRUE(com::Call(control, play::PlayStart).ok());
    // Moves the test's clock on, so the stop comes while playing is under way.
    clock.sleepFor(std::chrono::milliseconds(100));
    int restarts = 0;
    site.onPump = [&] {
        // Only the first pump tries to start playing again; the later ones just count.
        if (restarts++ == 0) com::Call(control, play::PlayStart);
    };
    ASSERT_TRUE(com::Call(control, play::PlayStop).ok());
    // Without this check the test would also pass if the stop had not pumped, and the start had
    // thus never been tried.
    EXPECT_GT(restarts, 0);
    EXPECT_EQ(com::Call(control, play::IsPlaying).value, 0);
    // The lambda refers to locals of this test, so it is taken out before the remaining steps can
    // pump again.
    site.onPump = nullptr;
    sink.keepBuffers(false);
    layer.midiOutReset(playSong().m_strmDevs.front()->m_hStrm);
}

TEST_F(Controls, FileControlEdgeCases) {
    com::Control& control = make(varl::kClsidVarlFile);
    // A conductor track and a track with a program change only: merged, one track without a note on.
    const Bytes noNotes = cat({header(1, 2, 480), track(ev(0, meta(0x51, {0x07, 0xA1, 0x20}))), track(ev(0, {0xC3, 0x01}))});
    ASSERT_EQ(com::Call(control, file::LoadFile, writeFile("nonotes.mid", noNotes)).value, 0);
    ASSERT_EQ(com::Call(control, file::GetTrackNum).value, 1);
    // The program change is on channel 3, yet the answer is -1: a track's channel is not taken
    // from it when there is no note on.
    EXPECT_EQ(com::Call(control, file::GetChannelID, S{0}).value, -1);
    EXPECT_EQ(com::Call(control, file::GetChannelID, S{1}).value, -1) << "past the header's track count";
}

TEST_F(Controls, DeviceNamesEndWithinTheSizeGiven) {
    com::Control& playCtrl = make(varl::kClsidVarlPlay);
    com::Control& recCtrl = make(varl::kClsidVarlRec);
    std::vector<std::uint8_t> bytes(16, 0xEE);
    // A size of 4 has to hold the closing zero as well, so "Out B" is cut to "Out" and index 4
    // stays untouched.
    EXPECT_EQ(com::Call(playCtrl, play::GetDeviceName, S{1}, buffer(bytes), S{4}).value, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data())), "Out");
    EXPECT_EQ(bytes[4], 0xEE);
    std::fill(bytes.begin(), bytes.end(), 0xEE);
    // The smaller of the two limits counts: the buffer takes 3 bytes, so two characters and the
    // zero are written although nSize says 512.
    EXPECT_EQ(com::Call(playCtrl, play::GetDeviceName, S{0}, com::ByteBuffer{bytes.data(), 3}, S{512}).value, 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0xEE) << "nSize above the buffer's capacity";
    // Neither size leaves room even for the closing zero, so the call reports failure.
    for (S size : {S{0}, S{-1}})
        EXPECT_EQ(com::Call(playCtrl, play::GetDeviceName, S{0}, buffer(bytes), size).value, -1);
    EXPECT_EQ(com::Call(playCtrl, play::GetDeviceName, S{9}, buffer(bytes), S{16}).value, -1);
    // Device 1 gave its name above; once its capability query fails, the same call returns -1.
    sink.failCaps(1);
    EXPECT_EQ(com::Call(playCtrl, play::GetDeviceName, S{1}, buffer(bytes), S{16}).value, -1);
    // The record control numbers the input devices on their own, so index 0 is "In A" here and not
    // the first output.
    EXPECT_EQ(com::Call(recCtrl, rec::GetDeviceName, S{0}, buffer(bytes), S{16}).value, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data())), "In A");
}

TEST_F(Controls, BuffersGivenToThePlayControlAreReadOnlyUpToTheirCapacity) {
    com::Control& control = make(varl::kClsidVarlPlay);
    std::vector<std::uint8_t> name{'A', 'B', 'C', 'D', 'E', 'F'};
    // The size says 100 but the buffer holds only 3 of the six letters, and just those may be
    // read.
    ASSERT_TRUE(com::Call(control, play::SetTrackName, S{2}, com::ByteBuffer{name.data(), 3}, S{100}).ok());
    EXPECT_EQ(playSong().GetTrack(2)->m_strName, "ABC");
    ASSERT_TRUE(com::Call(control, play::SetTrackName, S{3}, buffer(name), S{0}).ok());
    // Naming track 2 made tracks 0 to 2. The call with size 0 returns before it would add track 3.
    EXPECT_EQ(playSong().GetTrackCount(), 3) << "nSize 0 changes nothing";

    std::vector<std::uint8_t> sysex{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xAA, 0xBB};
    // The top bit marks a long message and the low bits give its length, 6. The size argument
    // claims 200, so a read that trusted it would run past the buffer, into the two bytes that
    // follow the message.
    ASSERT_TRUE(com::Call(control, play::AddMidiMsg, S{0}, L{0}, L{0}, L{static_cast<L>(0x80000000u | 6)},
                          com::ByteBuffer{sysex.data(), 6}, S{200})
                    .ok());
    const CTrack* track = plindor::plindorContext().stagingSong().GetTrack(1);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->m_events.back().GetLongMsgSize(), 6);
    // An empty buffer with a size of 4 cannot be filled from anywhere, so the call raises instead
    // of reading.
    EXPECT_EQ(com::Call(control, play::AddMidiMsg, S{0}, L{0}, L{0}, L{0}, com::ByteBuffer{}, S{4}).hr,
              com::DISP_E_EXCEPTION)
        << "a size without a buffer";
}

TEST_F(Controls, ADestroyedControlLeavesSongsAndDevicesAloneAndHearsNothing) {
    com::Control& first = make(varl::kClsidVarlFile);
    RecordingSink sink;
    first.Advise(&sink);
    com::Control& playCtrl = make(varl::kClsidVarlPlay);
    ASSERT_EQ(com::Call(playCtrl, play::StrmDevOpen, S{0}).value, 1);
    ASSERT_EQ(com::Call(first, file::LoadFile, writeFile("small.mid", smallSmf())).value, 0);
    const L tracks = fileSong().GetTrackCount();
    // The sink outlives its control here, so it can still show whether an event reaches it after
    // the control is gone.
    destroy(first);
    destroy(playCtrl);
    EXPECT_EQ(fileSong().m_pEventCtrl, nullptr) << "the song forgets its receiver";
    EXPECT_EQ(fileSong().GetTrackCount(), tracks);
    EXPECT_EQ(plindor::IsOpen(0), 1) << "the device stays open";

    // A read by another control reaches only that control.
    const std::size_t heard = sink.heard.size();
    com::Control& second = make(varl::kClsidVarlFile);
    RecordingSink other;
    second.Advise(&other);
    ASSERT_EQ(com::Call(second, file::LoadFile, writeFile("small.mid", smallSmf())).value, 0);
    // Both controls read into the same file song, so this also shows that the song now reports to
    // the second control alone.
    EXPECT_EQ(sink.heard.size(), heard);
    EXPECT_EQ(other.count(file::EndRead.id), 1);
}

TEST_F(Controls, RecordControlHandsOutRecordedEvents) {
    com::Control& control = make(varl::kClsidVarlRec);
    EXPECT_EQ(com::Call(control, rec::GetMidiInNumDevs).value, 1);
    // Opening returns 0 on success here, unlike StrmDevOpen of the play control, which returns 1.
    EXPECT_EQ(com::Call(control, rec::DevOpen, S{0}).value, 0);
    ASSERT_TRUE(com::Call(control, rec::SetOwnerWnd, L{9}).ok());
    ASSERT_TRUE(com::Call(control, rec::RecordStart).ok());
    const std::vector<std::uint8_t> on{0x90, 64, 90}, off{0x80, 64, 0};
    input.send(0, on);
    input.send(0, off);
    // Waits until both events have arrived, but for at most 200 rounds of 5 milliseconds, so a
    // lost event fails the check below instead of hanging the test.
    for (int i = 0; i < 200 && com::Call(control, rec::GetRecordEventNum).value < 2; ++i)
        clock.sleepFor(std::chrono::milliseconds(5));
    ASSERT_EQ(com::Call(control, rec::GetRecordEventNum).value, 2);
    L msg = 0, l = 0;
    S s = 0;
    std::vector<std::uint8_t> bytes(4);
    ASSERT_TRUE(com::Call(control, rec::GetMidiEvent, L{0}, &msg, &l, &l, &s, &s, &s, &s, &s, buffer(bytes), &s, &s).ok());
    // Read from the lowest byte up: status 0x90, note 64 (0x40) and velocity 90 (0x5A).
    EXPECT_EQ(msg & 0xFFFFFF, 0x5A4090);
    // Two events were recorded, so index 2 is the first one past the end.
    EXPECT_EQ(com::Call(control, rec::GetMidiEvent, L{2}, &msg, &l, &l, &s, &s, &s, &s, &s, buffer(bytes), &s, &s).hr,
              com::DISP_E_EXCEPTION);
    // With -1 the whole recording is emptied, and this works while the recording is still running.
    ASSERT_TRUE(com::Call(control, rec::DeleteBuffer, S{-1}).ok());
    EXPECT_EQ(com::Call(control, rec::GetRecordEventNum).value, 0);
    ASSERT_TRUE(com::Call(control, rec::RecordStop).ok());
    EXPECT_EQ(com::Call(control, rec::DevClose, S{0}).value, 0);
}

TEST_F(Controls, DrawsOnTheDeviceContext) {
    platform::gdi::FixedFontEngine fonts;
    // A top-aligned text at (10, 10) is recorded at its baseline: 16-pixel font, ascent 12.
    for (const auto& [clsid, expected] : {std::pair{varl::kClsidVarlFile, "text \"SMF Read Ctrl\" at 10,22"},
                                          std::pair{varl::kClsidVarlPlay, "ellipse 0,0,100,50"},
                                          std::pair{varl::kClsidVarlRec, "ellipse 0,0,100,50"}}) {
        // The log is shared with the device context, so it can be read after the control has
        // drawn.
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        make(clsid).OnDraw(*dc, 0, 0, 100, 50);
        const std::vector<std::string> drawn = platform::gdi::lines(*log);
        // Each control draws in two calls: first something with a white brush, then its text or
        // ellipse. The size is checked first because both entries are indexed below.
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_NE(drawn[0].find("brush #FFFFFF"), std::string::npos) << drawn[0];
        // rfind with position 0 matches only at the start of the line, so whatever the log adds
        // after the expected text does not matter.
        EXPECT_EQ(drawn[1].rfind(expected, 0), 0u) << drawn[0] << "\n" << drawn[1];
    }
}

TEST_F(Controls, AboutBoxesNameTheirControl) {
    // The box goes to the presenter of the recording site, so it is noted in shown and the test
    // does not wait for an answer.
    com::Call(make(varl::kClsidVarlRec), rec::AboutBox);
    ASSERT_EQ(site.presenter.shown.size(), 1u);
    EXPECT_EQ(site.presenter.shown[0].caption, "About VarlRec Control");
    EXPECT_EQ(site.presenter.shown[0].text, "VarlRec Control, Version 1.0");
}

}  // namespace
}  // namespace controltest
