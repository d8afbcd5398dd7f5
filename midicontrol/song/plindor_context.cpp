/*
 * Builds the four shared songs, closes their devices and returns the shared values to their
 * starting state. Songs are made in the order file, play, staging, record; reset() closes all
 * devices, drops the songs in reverse and makes them again.
 */
#include "midicontrol/song/plindor_context.h"

#include "midicontrol/song/score.h"

namespace plindor {

PlindorContext::PlindorContext() {
    resetSongValues();
    // The songs are handed *this because plindorContext() is still initialising its static object
    // at this point, and calling it from here would re-enter that initialisation.
    makeSongs();
}

PlindorContext::~PlindorContext() { closeDevices(); }

// Every song's devices close before any song goes: a play song's callbacks start the record song's
// input, the record song's input is echoed to the play song's devices.
void PlindorContext::closeDevices() {
    for (CScore* song : {playSong_.get(), recordSong_.get(), stagingSong_.get(), fileSong_.get()})
        if (song) song->CloseDevices();
}

void PlindorContext::resetSongValues() {
    eventSerial.store(0, std::memory_order_relaxed);
    channelVolume.fill(100);
    metronome = MetronomeSettings{};
}

void PlindorContext::makeSongs() {
    makeFileSong();
    makePlaySongs();
    makeRecordSong();
}

void PlindorContext::makeFileSong() { fileSong_ = std::make_unique<CScore>(*this); }

void PlindorContext::makePlaySongs() {
    playSong_ = std::make_unique<CScore>(*this);
    stagingSong_ = std::make_unique<CScore>(*this);
}

void PlindorContext::dropRecordSong() { recordSong_.reset(); }

void PlindorContext::dropPlaySongs() {
    stagingSong_.reset();
    playSong_.reset();
}

void PlindorContext::dropFileSong() { fileSong_.reset(); }

void PlindorContext::makeRecordSong() { recordSong_ = std::make_unique<CScore>(*this); }

// References taken earlier from fileSong() and the other accessors dangle afterwards, while the
// context itself stays where it is.
void PlindorContext::reset() {
    closeDevices();
    recordSong_.reset();
    stagingSong_.reset();
    playSong_.reset();
    fileSong_.reset();
    resetSongValues();
    tempoPercent = 100;
    lastTempo = 500000;
    lastWrittenPakUp = 0;
    lastWrittenPakDown = 0;
    deviceHost = nullptr;
    ownerWnd = 0;
    fileBusy = false;
    playBusy = false;
    makeSongs();
}

PlindorContext& plindorContext() {
    static PlindorContext context;
    return context;
}

void resetPlindorContext() { plindorContext().reset(); }

}  // namespace plindor
