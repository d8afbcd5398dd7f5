// Wave input and output on the default sound device, in the manner of the system's wave interface:
// the caller prepares buffers, queues them (input) or writes them (output), and gets each one back
// through WaveSink::waveDone on a thread of the layer once it is filled or played. reset() hands every
// queued buffer back at once, marked done. A stream is closed by close() or by destroying it; no
// notification arrives after that.
//
// Back ends: RtAudio (rtaudio_backend.h), which runs the device at its own rate and converts, and the
// fake of platform/testing (fake_audio.h) with a manual clock.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/audio/wave_format.h"

namespace platform::audio {

// Receives finished buffers. Called on the stream's notification thread; must not block.
class WaveSink {
public:
    virtual ~WaveSink() = default;
    virtual void waveDone(WAVEHDR* header, WaveDirection direction) = 0;
};

class WaveStream {
public:
    virtual ~WaveStream() = default;
    virtual MMRESULT prepare(WAVEHDR* header) = 0;
    // WAVERR_STILLPLAYING while the buffer is queued.
    virtual MMRESULT unprepare(WAVEHDR* header) = 0;
    virtual MMRESULT reset() = 0;
    // Buffers queued and not handed back yet.
    virtual std::size_t queued() const = 0;
    // WAVERR_STILLPLAYING while buffers are queued.
    virtual MMRESULT close() = 0;
};

class WaveIn : public WaveStream {
public:
    virtual MMRESULT addBuffer(WAVEHDR* header) = 0;
    virtual MMRESULT start() = 0;
    // Stops recording; the buffer being filled is handed back with what it holds.
    virtual MMRESULT stop() = 0;
};

class WaveOut : public WaveStream {
public:
    // Plays dwBufferLength bytes of the buffer after those written before.
    virtual MMRESULT write(WAVEHDR* header) = 0;
    virtual MMRESULT pause() = 0;
    virtual MMRESULT restart() = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Opens the default input or output with a PCM format; the sink must outlive the stream.
    virtual MMRESULT openIn(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveIn>& stream) = 0;
    virtual MMRESULT openOut(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveOut>& stream) = 0;
};

// The layer's state: the back end the devices use (tests install the fake; reset() restores the default).
struct AudioContext {
    AudioBackend* backend = nullptr;  // not owned; null: the RtAudio back end

    void reset() { *this = AudioContext{}; }
};
AudioContext& audioContext();
// The installed back end, or the RtAudio one.
AudioBackend& currentAudioBackend();

}  // namespace platform::audio
