// The recognition front end's one state object: the current recognition result and its written flag, the
// busy flag and the recognition lock, the engine context with its stop flag and progress target, the
// prepared input image, the stage table the workers run and the application's side of the hand-over.
//
// Threads: the flags are atomic (the workers write the busy flag, the user-interface thread the stop flag;
// painting and the frame timer read them). The engine context is used by the one running worker; the
// result and the application's links only on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>
#include <memory>
#include <mutex>
#include <string>

#include "app/frontend/page_preparation.h"
#include "app/frontend/recognition_result.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"

namespace partivona {

// What the front end asks of the application: its settings, its new-score flag and its list of recognised
// pages. The application installs itself; tests and tools use RecognizedPageList.
class RecognitionAppLinks {
public:
    virtual ~RecognitionAppLinks() = default;
    virtual std::int32_t profileInt(const std::string& section, const std::string& key, std::int32_t fallback) const = 0;
    virtual void clearNewScoreFlag() = 0;
    // The application owns every builder (it hands them to the document that opens the result file).
    virtual void adoptRecognizedPage(std::unique_ptr<CLoadSem> page, std::int32_t scale) = 0;
};

// The application's side for tools and tests: default settings (or those of a profile function) and an
// owned list of recognised pages with their scales.
class RecognizedPageList : public RecognitionAppLinks {
public:
    RecognizedPageList();
    ~RecognizedPageList() override;
    std::int32_t profileInt(const std::string& section, const std::string& key, std::int32_t fallback) const override;
    void clearNewScoreFlag() override { newScoreFlag = 0; }
    void adoptRecognizedPage(std::unique_ptr<CLoadSem> page, std::int32_t scale) override;
    void clear();

    std::vector<std::unique_ptr<CLoadSem>> pages;
    std::vector<std::int32_t> scales;
    std::int32_t newScoreFlag = 1;
    std::function<std::int32_t(const std::string&, const std::string&, std::int32_t)> profile;  // null: defaults
};

struct FrontendState {
    FrontendState();
    ~FrontendState();

    std::unique_ptr<RecognitionResult> CurrentRecognitionResult;  // null outside the wizard's life
    std::atomic<std::int32_t> ResultWrittenFlag{0};
    std::atomic<std::int32_t> RecognitionBusyFlag{0};
    // Held by the wizard worker for its whole run; the wizard's cancel takes it (trying every 100 ms and
    // pumping events) before it destroys the result.
    std::mutex RecognitionLock;
    // The engine: RecognitionStopFlag, RecognitionSourceImage, the progress target and the pattern data.
    recognition::RecognitionContext engine;
    // The last prepared page; the next preparation replaces it. engine.RecognitionSourceImage points into it.
    std::unique_ptr<PreparedImage> RecognitionInputImage;
    // The stages the workers run (tests inject scripted ones).
    const recognition::RecognitionStages* stages = nullptr;
    RecognitionAppLinks* app = nullptr;  // not owned; null: appDefault
    RecognizedPageList appDefault;

    RecognitionAppLinks& appLinks() { return app ? *app : appDefault; }
    const recognition::RecognitionStages& recognitionStages() const {
        return stages ? *stages : recognition::DefaultRecognitionStages();
    }
    // Puts the prepared image in place as the engine's input (the previous one is deleted).
    void setInputImage(std::unique_ptr<PreparedImage> image);
    // Back to the state at program start (for tests); the lock must be free.
    void reset();
};

// The program's front-end state.
FrontendState& frontendState();

}  // namespace partivona
