// The recognition workers: the wizard's (one thread per image, adds the page to the current recognition
// result) and the batch run's (every page image of an open document, added to the document itself).
//
// Both prepare the image (page_preparation.h), run the engine with the state's stage table and reset it
// afterwards. The engine posts its steps through the state's progress sink; the wizard worker posts its
// end there too (message 1536, wParam 1, lParam 1 when the page was added). Everything that touches the
// document, the result or a window runs on the user-interface thread through UiThreadCalls: a blocking
// queued call, so the worker keeps the recognition lock and the engine's tables meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/frontend/page_preparation.h"

namespace recognition {
class ProgressSink;
}

namespace partivona {

struct FrontendState;

// Runs a function on the user-interface thread and returns when it has run there (directly when called on
// that thread).
class UiThreadCalls {
public:
    virtual ~UiThreadCalls() = default;
    virtual void callBlocking(const std::function<void()>& call) = 0;
};

// Runs every call at once on the calling thread (tools without an event loop).
class DirectCalls : public UiThreadCalls {
public:
    void callBlocking(const std::function<void()>& call) override { call(); }
};

inline constexpr std::uint32_t WM_WIZARD_PROGRESS = 1536;
inline constexpr std::uintptr_t kWizardDone = 1;  // wParam of the end post
inline constexpr auto kLockRetry = std::chrono::milliseconds(100);

struct WizardWorkerArgs {
    std::uintptr_t window = 0;                      // passed with every post
    recognition::ProgressSink* sink = nullptr;      // where steps and the end go; not owned
    const RecognitionImage* image = nullptr;        // borrowed when ownedImage is null
    std::unique_ptr<RecognitionImage> ownedImage;   // the owns flag: dropped once the worker took its copy
};

// The wizard worker's procedure (on its own thread); returns 0.
int WizardRecognizeThread(FrontendState& state, WizardWorkerArgs& args, UiThreadCalls& ui);
// Starts WizardRecognizeThread on a new thread (the caller joins it after the end post).
std::thread StartWizardWorker(FrontendState& state, WizardWorkerArgs args, UiThreadCalls& ui);

// Batch status codes (sent synchronously to the dialog, message 1283).
inline constexpr std::uint32_t WM_BATCH_STATUS = 1283;
inline constexpr std::int32_t BATCH_ERROR_STOP = 1285;
inline constexpr std::int32_t BATCH_CANCELLED = 1286;
inline constexpr std::int32_t BATCH_FINISHED = 1291;
inline constexpr std::int32_t BATCH_PAGE_START = 1292;
inline constexpr std::int32_t BATCH_PAGE_ADDED = 1293;

// The batch dialog's members that the worker uses.
struct BatchRun {
    std::int32_t pageCount = 0;
    std::int32_t currentPage = 0;
    std::int32_t addedCount = 0;
    std::int32_t failedCount = 0;
    std::vector<std::int32_t> failedPages;     // grows as needed
    std::atomic<std::int32_t> cancelled{0};    // set by a confirmed cancel (with the engine's stop flag)
    std::atomic<std::int32_t> suppressError{0};  // the error dialog's check box writes it
    std::int32_t addLeftover = 1;
    std::string fileNameText;
};

// What the batch worker asks of the batch dialog and its document. Every call runs on the user-interface
// thread.
class BatchRecognitionHost {
public:
    virtual ~BatchRecognitionHost() = default;
    virtual void sendStatus(std::int32_t code) = 0;
    virtual void clearFirstBatchPageDone() = 0;
    // The page image i, or nullopt (the loader has shown its own message).
    virtual std::optional<RecognitionImage> LoadPageImage(std::int32_t page) = 0;
    virtual std::string thumbnailPath(std::int32_t page) = 0;
    virtual void setFileNameText(const std::string& text) = 0;
    virtual void setChangingPage(bool signalled) = 0;
    // Adds the page that the engine's tables hold (the document's builder reads state.engine).
    virtual void AppendRecognizedPage(std::int32_t addLeftover) = 0;
    virtual void setImageScale(std::int32_t page, std::int32_t scale) = 0;
    // The error dialog (owner kind 0; it writes run.suppressError); 2 when the user chose to stop.
    virtual int showErrorDialog(BatchRun& run) = 0;
};

// The batch worker's page loop (on its own thread); returns 0.
int BatchRecognizeThread(FrontendState& state, BatchRecognitionHost& host, BatchRun& run, UiThreadCalls& ui);

// Takes the recognition lock on the user-interface thread: tries every 100 ms and lets pump (the event
// loop) run between tries, so a worker's blocking calls to this thread go on meanwhile.
std::unique_lock<std::mutex> WaitForRecognitionLock(FrontendState& state, const std::function<void()>& pump);

}  // namespace partivona
