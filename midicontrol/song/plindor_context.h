// The MIDI control module's one context object: the songs and values that exist once per loaded
// module and that every control shares. The songs are built with the context (at module load) and
// destroyed with it; reset() puts everything back to its start (tests, and unloading).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CScore;

namespace plindor {

class DeviceHost;

struct MetronomeSettings {
    bool enabled = false;
    std::uint8_t channel = 9;
    std::uint8_t firstBeatKey = 54;
    std::uint8_t firstBeatVelocity = 127;
    std::uint8_t otherBeatKey = 54;
    std::uint8_t otherBeatVelocity = 64;
};

class PlindorContext {
public:
    PlindorContext();
    ~PlindorContext();
    PlindorContext(const PlindorContext&) = delete;
    PlindorContext& operator=(const PlindorContext&) = delete;

    // The module-wide songs.
    CScore& fileSong() { return *fileSong_; }      // file control: reading, analysis, SaveFile
    CScore& playSong() { return *playSong_; }      // play control: measures, play order, devices, playback
    CScore& stagingSong() { return *stagingSong_; }  // play control: one measure being staged
    CScore& recordSong() { return *recordSong_; }  // record control: record track and device

    // Constructing a song resets these: the serial counter, the channel volumes and the metronome.
    void resetSongValues();
    // Everything back to its start: values, and four new empty songs.
    void reset();

    // The module's load builds the songs step by step and its unload drops them in reverse; the devices
    // of every song close before the first song goes.
    void makeFileSong();
    void makePlaySongs();  // the play song and the staging song
    void makeRecordSong();
    void closeAllDevices() { closeDevices(); }
    void dropRecordSong();
    void dropPlaySongs();
    void dropFileSong();

    // Not a read-modify-write: two threads that make events at once may draw one number twice, which
    // only matters for events of one track at one place, and a track is filled on one thread.
    std::uint32_t nextEventSerial() {
        const std::uint32_t serial = eventSerial.load(std::memory_order_relaxed);
        eventSerial.store(serial + 1, std::memory_order_relaxed);
        return serial;
    }

    std::atomic<std::uint32_t> eventSerial{0};  // serial number of the next event
    std::array<std::int16_t, 16> channelVolume{};  // percent per channel, scales controller 7 (100)
    MetronomeSettings metronome;
    std::int16_t tempoPercent = 100;      // playback speed; 100 = as written
    std::uint32_t lastTempo = 500000;     // last tempo seen while playing, microseconds per quarter
    // The time signature last written to a file (numerator, denominator; 0 = none yet this write).
    std::uint8_t lastWrittenPakUp = 0;
    std::uint8_t lastWrittenPakDown = 0;

    // What the control's host gives the devices (posts, the pump, the user-interface thread); not owned.
    DeviceHost* deviceHost = nullptr;
    // The window that hears of recorded note releases (SetOwnerWnd); 0 none. Read by the input thread.
    std::atomic<std::uint32_t> ownerWnd{0};
    // Held around a read of the playing position and each update of it (the playing measure, beat,
    // measure starts and the stream tick at the measure's start), so that recording stamps agree.
    std::mutex positionLock;
    // A long operation of a control runs on the user-interface thread (the pump may call in again):
    // reading or writing the file song, stopping the play song.
    bool fileBusy = false;
    bool playBusy = false;

private:
    void makeSongs();
    void closeDevices();

    std::unique_ptr<CScore> fileSong_;
    std::unique_ptr<CScore> playSong_;
    std::unique_ptr<CScore> stagingSong_;
    std::unique_ptr<CScore> recordSong_;
};

// The one instance of the module.
PlindorContext& plindorContext();
void resetPlindorContext();

}  // namespace plindor
