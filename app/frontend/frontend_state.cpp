/*
 * Keeps the state that the recognition workers and the user interface share, and guards the order
 * in which its linked parts go. The engine holds a bare pointer into the prepared image, so each
 * path that replaces or deletes that image clears the pointer first.
 */
#include "app/frontend/frontend_state.h"

#include "app/frontend/load_sem.h"

namespace partivona {

RecognizedPageList::RecognizedPageList() = default;
RecognizedPageList::~RecognizedPageList() = default;

std::int32_t RecognizedPageList::profileInt(const std::string& section, const std::string& key, std::int32_t fallback) const {
    return profile ? profile(section, key, fallback) : fallback;
}

void RecognizedPageList::adoptRecognizedPage(std::unique_ptr<CLoadSem> page, std::int32_t scale) {
    // Reserving first means that the second push_back cannot fail for lack of memory, so pages and
    // scales keep the same length.
    scales.reserve(scales.size() + 1);
    pages.push_back(std::move(page));
    scales.push_back(scale);
}

void RecognizedPageList::clear() {
    pages.clear();
    scales.clear();
}

FrontendState::FrontendState() = default;

FrontendState::~FrontendState() {
    // RecognitionInputImage is declared after engine and is therefore destroyed before it; the
    // pointer must not outlive the image.
    engine.RecognitionSourceImage = nullptr;
}

void FrontendState::setInputImage(std::unique_ptr<PreparedImage> image) {
    engine.RecognitionSourceImage = nullptr;
    RecognitionInputImage = std::move(image);
    // A null image leaves the engine without a source.
    if (RecognitionInputImage) engine.RecognitionSourceImage = &RecognitionInputImage->source;
}

void FrontendState::reset() {
    // The builders point into the result's document: they go first.
    appDefault.clear();
    CurrentRecognitionResult.reset();
    ResultWrittenFlag = 0;
    RecognitionBusyFlag = 0;
    setInputImage(nullptr);
    engine.reset();
    engine.RecognitionStopFlag = 0;
    engine.ProgressWindow = 0;
    engine.ProgressMessage = 0;
    engine.progressSink = nullptr;
    stages = nullptr;
    app = nullptr;
    appDefault.newScoreFlag = 1;
    appDefault.profile = nullptr;
}

FrontendState& frontendState() {
    static FrontendState state;
    return state;
}

}  // namespace partivona
