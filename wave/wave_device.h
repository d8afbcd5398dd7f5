// CWaveDevice: records into and plays from a wave file through a queue of 16 buffers. The layer's
// done notifications become messages to a sink that the client gives (its window); the client then
// calls RecordProc or PlayProc on its own thread with the buffer's header:
//   WM_WAVE_NOTIFY (0x8101): wParam the header, lParam 0 played / 1 recorded;
//   WM_WAVE_PLAY_END (0x8100): PlayProc found the data used up.
// The sink is called on a thread of the audio layer and must only queue the message.
//
// The recording goes to a file of this device's own in the per-user temporary folder, removed with
// the device. Waits for buffers coming back are bounded (kReturnWait), then the stream is reset and closed.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/audio/wave_device.h"
#include "wave/wave_file.h"

inline constexpr UINT WM_WAVE_PLAY_END = 0x8100;
inline constexpr UINT WM_WAVE_NOTIFY = 0x8101;

// The client's window as far as the device is concerned.
class WaveNotifySink {
public:
    virtual ~WaveNotifySink() = default;
    virtual void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class CWaveDevice : private platform::audio::WaveSink {
public:
    static constexpr int kSlots = 16;
    static constexpr DWORD kSlotBytes = 2048;
    static constexpr std::chrono::milliseconds kReturnWait{2000};

    // States of GetState.
    static constexpr int kIdle = 0;
    static constexpr int kPlaying = 1;
    static constexpr int kPaused = 2;
    static constexpr int kRecording = 3;
    static constexpr int kStopping = 4;

    CWaveDevice();
    virtual ~CWaveDevice();
    CWaveDevice(const CWaveDevice&) = delete;
    CWaveDevice& operator=(const CWaveDevice&) = delete;

    void SetNotifyWindow(WaveNotifySink* window);
    int GetState() const { return state_.load(); }
    // The current file, or null; owned by the device.
    CWaveFile* GetWaveFile() { return file_.get(); }
    double GetMicVolume() const { return level_.load(); }

    // Idle only: the named file, opened for reading, replaces the current one; 1 when it holds data.
    int LoadFile(const std::string& path);
    // Idle only, with data: saves a copy of the file.
    int SaveFile(const std::string& path);

    void RecordStart(const WAVEFORMATEX* format);
    void RecordStop();
    void RecordProc(WAVEHDR* header);
    // Idle: starts; playing: pauses; paused: resumes.
    void PlayStart();
    void PlayStop();
    void PlayProc(WAVEHDR* header);

    // The file a recording goes to.
    const std::string& RecordPath() const { return recordPath_; }

protected:
    MMRESULT DeviceOpen(int output, const WAVEFORMATEX& format);
    void DeviceClose(int output);
    BOOL PrepareBuffers(int output);
    void UnprepareBuffers(int output);
    void PlayPause();
    void PlayRestart();
    void OutErrMsg(MMRESULT code, int output);

private:
    void waveDone(WAVEHDR* header, platform::audio::WaveDirection direction) override;
    platform::audio::WaveStream* stream(int output);
    // The slot a header belongs to, or null.
    WaveBufferBlock* slotOf(WAVEHDR* header);
    void waitForSlots(int output);
    void freeSlots();

    std::atomic<WaveNotifySink*> window_{nullptr};
    std::atomic<int> state_{kIdle};
    std::atomic<double> level_{0.0};
    std::unique_ptr<platform::audio::WaveIn> in_;
    std::unique_ptr<platform::audio::WaveOut> out_;
    WaveBufferBlock slots_[kSlots];
    std::unique_ptr<CWaveFile> file_;
    std::string recordPath_;
};
