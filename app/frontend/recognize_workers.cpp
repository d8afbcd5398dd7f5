/*
 * Runs image recognition away from the user-interface thread: prepare an image, make it the
 * engine's input, recognize, hand the page over, reset the engine. The wizard worker does this for
 * one image while it holds RecognitionLock; the batch worker loops over the pages and keeps its
 * tallies in BatchRun. Both use the engine in FrontendState, so a page must be handed over before
 * the reset. The hand-over is a blocking call, which lets its lambda refer to the worker's locals.
 */
#include "app/frontend/recognize_workers.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "app/frontend/frontend_state.h"
#include "recognition/frame/recognition_engine.h"

namespace partivona {

namespace {

// Prepares the image and makes it the engine's input; the scale of the resampling, or -1 when the image
// could not be prepared.
std::int32_t prepareInput(FrontendState& state, const RecognitionImage& image, bool gamma) {
    PreparationOptions options;
    options.gamma = gamma;
    std::unique_ptr<PreparedImage> prepared = PrepareRecognitionImage(image, options);
    if (!prepared) {
        state.setInputImage(nullptr);
        return -1;
    }
    const std::int32_t scale = prepared->scale;
    state.setInputImage(std::move(prepared));
    return scale;
}

int recognize(FrontendState& state) {
    // An exception that left a thread's procedure would end the process, so engine errors become
    // 0, the same as a page not recognized.
    try {
        return recognition::RecognizeImage(state.engine, state.recognitionStages());
    } catch (const std::exception&) {
        return 0;
    }
}

void resetEngine(FrontendState& state) { recognition::ResetRecognizer(state.engine, state.recognitionStages()); }

void post(recognition::ProgressSink* sink, std::uintptr_t window, std::uintptr_t wParam, std::intptr_t lParam) {
    if (sink) sink->PostProgress(window, WM_WIZARD_PROGRESS, wParam, lParam);
}

}  // namespace

int WizardRecognizeThread(FrontendState& state, WizardWorkerArgs& args, UiThreadCalls& ui) {
    std::unique_lock<std::mutex> lock(state.RecognitionLock, std::defer_lock);
    while (!lock.try_lock()) std::this_thread::sleep_for(kLockRetry);

    // The stop flag is cleared only once the lock is held; clearing it earlier could wipe out a
    // stop meant for the run still in progress.
    state.RecognitionBusyFlag = 1;
    state.engine.RecognitionStopFlag = 0;
    std::int32_t result = 0;
    std::int32_t scale = -1;
    {
        // An image handed over is prepared where it is; one that is only lent is copied.
        std::optional<RecognitionImage> copy;
        // Running out of memory leaves copy empty and scale at -1: recognition is skipped, but the
        // reset and the end post with result 0 still follow.
        try {
            if (args.ownedImage) copy = std::move(*args.ownedImage);
            else if (args.image) copy = *args.image;
        } catch (const std::bad_alloc&) {
        }
        args.ownedImage.reset();
        if (copy) scale = prepareInput(state, *copy, false);
    }
    if (scale > 0) {
        state.engine.ProgressWindow = args.window;
        state.engine.ProgressMessage = WM_WIZARD_PROGRESS;
        state.engine.progressSink = args.sink;
        result = recognize(state);
        if (result == 1) ui.callBlocking([&state, scale] { AddRecognizedPage(state, scale); });
    }
    resetEngine(state);
    state.RecognitionBusyFlag = 0;
    post(args.sink, args.window, kWizardDone, result);
    return 0;
}

std::thread StartWizardWorker(FrontendState& state, WizardWorkerArgs args, UiThreadCalls& ui) {
    // The thread owns the moved arguments, while state and ui are only referenced and must outlive
    // it. A borrowed image must live until the worker has copied it.
    return std::thread([&state, &ui, a = std::move(args)]() mutable { WizardRecognizeThread(state, a, ui); });
}

int BatchRecognizeThread(FrontendState& state, BatchRecognitionHost& host, BatchRun& run, UiThreadCalls& ui) {
    const auto send = [&](std::int32_t code) { ui.callBlocking([&host, code] { host.sendStatus(code); }); };
    const auto cancelled = [&] {
        send(BATCH_CANCELLED);
        resetEngine(state);
        state.RecognitionBusyFlag = 0;
        send(BATCH_FINISHED);
        return 0;
    };
    ui.callBlocking([&host] { host.clearFirstBatchPageDone(); });
    run.currentPage = 0;
    run.addedCount = 0;
    run.failedCount = 0;
    run.cancelled = 0;
    run.suppressError = 0;
    run.failedPages.clear();
    const auto fail = [&run](std::int32_t page) {
        run.failedPages.push_back(page);
        run.failedCount = static_cast<std::int32_t>(run.failedPages.size());
    };

    for (std::int32_t i = 0; i < run.pageCount; ++i) {
        state.RecognitionBusyFlag = 1;
        state.engine.RecognitionStopFlag = 0;
        send(BATCH_PAGE_START);
        std::optional<RecognitionImage> image;
        ui.callBlocking([&] { image = host.LoadPageImage(i); });
        if (!image) {
            fail(i);
            continue;
        }
        const std::int32_t scale = prepareInput(state, *image, true);
        image.reset();
        // Unlike the stop flag, cancelled is not cleared for each page, so a cancel made during
        // loading or preparation is caught here.
        if (run.cancelled) return cancelled();
        ui.callBlocking([&] {
            // The longest counter, " (2147483647/2147483647)", takes 24 characters and a
            // terminator, so 32 bytes suffice.
            char counter[32];
            std::snprintf(counter, sizeof counter, " (%d/%d)", i + 1, run.pageCount);
            run.fileNameText = host.thumbnailPath(i) + counter;
            host.setFileNameText(run.fileNameText);
        });
        const int result = scale > 0 ? recognize(state) : 0;
        if (result == 1) {
            ui.callBlocking([&] {
                host.setChangingPage(false);
                host.AppendRecognizedPage(run.addLeftover);
                host.setChangingPage(true);
            });
            // The status is handled before the count rises: a handler that reads addedCount for
            // the first page still finds 0.
            send(BATCH_PAGE_ADDED);
            ++run.addedCount;
            ui.callBlocking([&] { host.setImageScale(i, scale); });
        } else {
            if (run.cancelled) return cancelled();
            // 1 means go on, so with suppressError set the page is just recorded as failed.
            // Stopping leaves the loop before fail(i), so that page is not in failedPages.
            int answer = 1;
            if (!run.suppressError) ui.callBlocking([&] { answer = host.showErrorDialog(run); });
            if (answer == 2) {
                send(BATCH_ERROR_STOP);
                resetEngine(state);
                break;
            }
            fail(i);
        }
        // Clamped to the last index: with 5 pages it becomes 4 after index 3 and stays 4 after
        // index 4.
        run.currentPage = std::min(i + 1, run.pageCount - 1);
        resetEngine(state);
    }
    state.RecognitionBusyFlag = 0;
    send(BATCH_FINISHED);
    return 0;
}

std::unique_lock<std::mutex> WaitForRecognitionLock(FrontendState& state, const std::function<void()>& pump) {
    std::unique_lock<std::mutex> lock(state.RecognitionLock, std::defer_lock);
    // The loop ends only with the lock held, so the caller gets an owning lock; a null pump leaves
    // plain sleeping between tries.
    while (!lock.try_lock()) {
        if (pump) pump();
        std::this_thread::sleep_for(kLockRetry);
    }
    return lock;
}

}  // namespace partivona
