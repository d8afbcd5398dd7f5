// CKvWaveDevice: records into and plays from a CKvWaveData in memory, and measures background noise.
// The layer's done notifications go to the device's worker thread (CKvWaveThread), which runs
// RecordProc for recorded buffers and PlayStop when the playback is done. The client's thread starts
// and stops the device and must not read the wave data while a recording runs.
//
// Waits for buffers coming back are bounded (kReturnWait), then the stream is reset and closed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/wave_device.h"
#include "wave/kv_wave_data.h"

class CKvWaveDevice;

inline constexpr UINT MM_WOM_DONE = 0x3BD;
inline constexpr UINT MM_WIM_DATA = 0x3C0;

// The device's worker: a thread with a message queue, blocked while the queue is empty, at the
// highest scheduling priority the system grants.
class CKvWaveThread {
public:
    explicit CKvWaveThread(CKvWaveDevice* device);
    ~CKvWaveThread();
    CKvWaveThread(const CKvWaveThread&) = delete;
    CKvWaveThread& operator=(const CKvWaveThread&) = delete;

    void PostThreadMessage(UINT message, WAVEHDR* header);
    // Waits until every posted message has been handled; false on time-out.
    bool Drain(std::chrono::milliseconds timeout);
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    CKvWaveDevice* device_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::pair<UINT, WAVEHDR*>> queue_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

class CKvWaveDevice : private platform::audio::WaveSink {
public:
    static constexpr int kBuffers = 16;
    static constexpr DWORD kBufferBytes = 2048;
    static constexpr std::chrono::milliseconds kReturnWait{2000};

    static constexpr int kIdle = 0;
    static constexpr int kRecording = 1;
    static constexpr int kPlaying = 2;
    static constexpr int kMeasuringNoise = 3;

    CKvWaveDevice();
    virtual ~CKvWaveDevice();
    CKvWaveDevice(const CKvWaveDevice&) = delete;
    CKvWaveDevice& operator=(const CKvWaveDevice&) = delete;

    int RecordStart();
    int RecordStop();
    int StartMeasureNoise();
    int StopMeasureNoise();
    int PlayStart();
    int PlayStop();
    // On the worker thread, for a recorded buffer.
    int RecordProc(WAVEHDR* header);

    CKvWaveData* GetWaveData() { return &data_; }
    int IsExistData() const { return data_.IsEmpty() ? 0 : 1; }
    // Idle only.
    int LoadWaveFile(const std::string& path);
    int SaveWaveFile(const std::string& path);

    int GetState() const { return state_.load(); }
    double GetMicVolume() const { return level_.load(); }
    double GetNoiseEnergy() const { return noiseEnergy_.load(); }
    void SetNoiseEnergy(double energy) { noiseEnergy_.store(energy); }

protected:
    MMRESULT WaveInOpen();
    int WaveInClose();
    MMRESULT WaveOutOpen();
    int WaveOutClose();
    BOOL PrepareRecordBuffer();
    BOOL PrepareRecordBuffer(WAVEHDR* header);
    void UnprepareRecordBuffer();
    BOOL PreparePlayBuffer();
    void UnpreparePlayBuffer();
    void OutErrMsg(MMRESULT code, int output);

private:
    void waveDone(WAVEHDR* header, platform::audio::WaveDirection direction) override;
    int startInput(int state);
    int stopInput(int state);
    // Closes what a failed start opened; the start then returns 0.
    int failInput(MMRESULT code);

    std::recursive_mutex mutex_;  // the client's operations and the worker's PlayStop
    std::atomic<int> state_{kIdle};
    std::atomic<bool> stop_{false};
    std::atomic<double> noiseEnergy_{0.0};
    std::atomic<double> level_{0.0};
    CKvWaveData buffers_[kBuffers];
    CKvWaveData data_;
    std::unique_ptr<platform::audio::WaveIn> in_;
    std::unique_ptr<platform::audio::WaveOut> out_;
    std::unique_ptr<CKvWaveThread> thread_;  // last member: its thread ends before the rest goes
};
