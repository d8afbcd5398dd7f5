// The recognition result: the pages that one run of the recognition wizard recognises, built into an
// engine document of their own and written as a native score file (.zmf).
//
// Threads: the result is used by one thread at a time. AddRecognizedPage shares the engine's unlocked
// context (quorbel::engineContext()) with painting, so it runs on the user-interface thread: the wizard
// worker calls it there through a blocking queued call and keeps the recognition lock meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/score_file.h"

class CKvCtrlTool;
class CKvDoc;
class CLoadSem;

namespace partivona {

struct FrontendState;

class RecognitionResult {
public:
    // A fresh result in its first-page state: empty text, the outer blocks initialised, a document of score
    // font size 6 with its two option objects.
    RecognitionResult();
    RecognitionResult(const RecognitionResult&) = delete;
    RecognitionResult& operator=(const RecognitionResult&) = delete;
    // Deletes the document and its second option object; the builders are the application's.
    ~RecognitionResult();

    // The header block: length, "SYMP", version 8246; the summary block: length and version; all else zero.
    void InitFileBlocks();
    // Replaces the engine document by a new one set up from the "Page Format" settings.
    void ResetForRecognition(FrontendState& state);

    CKvDoc* document() const { return doc_.get(); }
    const std::vector<CLoadSem*>& builders() const { return builders_; }

    std::int32_t m_nPaperWidth = 0;   // carried paper width, tenths of a millimetre
    std::int32_t m_bFirstPage = 1;
    ScoreFileBlocks m_Blocks;
    std::string m_strText;            // always empty

private:
    friend void AddRecognizedPage(FrontendState& state, std::int32_t scale);
    void newDocument();
    void freeDocument();

    std::unique_ptr<CKvDoc> doc_;
    std::unique_ptr<CKvCtrlTool> optionsCopy_;  // the document's second option object
    std::vector<CLoadSem*> builders_;           // not owned: the application owns every builder
};

// Adds the page that the engine's output tables (state.engine) hold now to the current result; scale is the
// percentage by which the image was resampled (100 when it was not). The builder goes to the application
// (RecognitionAppLinks::adoptRecognizedPage). Nothing happens without a current result. A failed
// allocation ends that page only.
void AddRecognizedPage(FrontendState& state, std::int32_t scale);

// Writes the current result to path as a native score file (type 6) through a temporary file renamed over
// the target, so a failed write leaves the previous file as it was. ResultWrittenFlag: 1 written, 0 failed.
// A read-only target gives kResultReadOnlyText; every other failure (opening, writing, an engine stream that
// cannot be made, no current result) kResultOpenFailedText.
void WriteRecognitionResult(FrontendState& state, const std::string& path);

inline constexpr const char* kResultReadOnlyText = "The file cannot be written to.";
inline constexpr const char* kResultOpenFailedText = "The file cannot be opened.";
inline constexpr const char* kResultCaption = "Partivona 2.1";

}  // namespace partivona
