// The buffer bookkeeping of wave streams, shared by the back ends: a queue of the caller's buffers,
// filled from (input) or drained into (output) the device by the back end, and a thread that hands
// finished buffers to the sink in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/audio/wave_device.h"

namespace platform::audio {

// Delivers finished buffers to a sink on a thread of its own.
class DoneNotifier {
public:
    DoneNotifier(WaveSink* sink, WaveDirection direction);
    ~DoneNotifier();
    DoneNotifier(const DoneNotifier&) = delete;
    DoneNotifier& operator=(const DoneNotifier&) = delete;

    void post(WAVEHDR* header);
    // Delivers what is posted, then ends the thread; later posts are dropped.
    void stop();
    // Waits until every posted buffer has been handed to the sink; false on time-out.
    bool waitIdle(std::chrono::milliseconds timeout);
    bool onOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    WaveSink* sink_;
    WaveDirection direction_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<WAVEHDR*> pending_;
    bool busy_ = false;  // a buffer is being handed to the sink
    bool stopping_ = false;
    std::thread thread_;
};

// An input stream whose back end pushes recorded bytes in the stream's format.
class QueuedWaveIn : public WaveIn {
public:
    QueuedWaveIn(const WAVEFORMATEX& format, WaveSink* sink);
    ~QueuedWaveIn() override;

    MMRESULT prepare(WAVEHDR* header) override;
    MMRESULT unprepare(WAVEHDR* header) override;
    MMRESULT reset() override;
    std::size_t queued() const override;
    MMRESULT close() override;
    MMRESULT addBuffer(WAVEHDR* header) override;
    MMRESULT start() override;
    MMRESULT stop() override;

    const WAVEFORMATEX& format() const { return format_; }
    // Called by the back end with recorded bytes (whole frames); dropped unless started.
    void deliver(const std::uint8_t* bytes, std::size_t count);
    bool started() const;
    // Waits until the finished buffers have reached the sink; false on time-out.
    bool waitDelivered(std::chrono::milliseconds timeout) { return notifier_.waitIdle(timeout); }

protected:
    // Back-end hooks, called without the queue's lock.
    virtual MMRESULT startDevice() { return MMSYSERR_NOERROR; }
    virtual void stopDevice() {}
    // Ends the device for good; a derived destructor calls closeDevice() through shutdown().
    virtual void closeDevice() {}
    void shutdown();

private:
    void finishFront();  // lock held

    WAVEFORMATEX format_;
    mutable std::mutex mutex_;
    std::deque<WAVEHDR*> queue_;
    bool started_ = false;
    bool closed_ = false;
    DoneNotifier notifier_;
};

// An output stream whose back end pulls the bytes to play in the stream's format.
class QueuedWaveOut : public WaveOut {
public:
    QueuedWaveOut(const WAVEFORMATEX& format, WaveSink* sink);
    ~QueuedWaveOut() override;

    MMRESULT prepare(WAVEHDR* header) override;
    MMRESULT unprepare(WAVEHDR* header) override;
    MMRESULT reset() override;
    std::size_t queued() const override;
    MMRESULT close() override;
    MMRESULT write(WAVEHDR* header) override;
    MMRESULT pause() override;
    MMRESULT restart() override;

    const WAVEFORMATEX& format() const { return format_; }
    // Called by the back end: copies up to count bytes to play into dst; returns how many (0 while
    // paused or with nothing queued). Finished buffers are handed back.
    std::size_t consume(std::uint8_t* dst, std::size_t count);
    bool paused() const;
    bool waitDelivered(std::chrono::milliseconds timeout) { return notifier_.waitIdle(timeout); }

protected:
    virtual MMRESULT startDevice() { return MMSYSERR_NOERROR; }
    virtual void closeDevice() {}
    void shutdown();

private:
    void finishFront();  // lock held

    WAVEFORMATEX format_;
    mutable std::mutex mutex_;
    std::deque<WAVEHDR*> queue_;
    std::size_t offset_ = 0;  // bytes of the front buffer already played
    bool paused_ = false;
    bool deviceStarted_ = false;
    bool closed_ = false;
    DoneNotifier notifier_;
};

}  // namespace platform::audio
