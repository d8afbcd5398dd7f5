#include "engine/model/engine_error.h"

#include "engine/model/engine_context.h"

int ReportEngineError(int nCode) {
    if (nCode != kEngineErrorOutOfMemory) return nCode - 1;
    // Ending the process is the program's choice, never the library's: the failure always goes back to the
    // caller.
    if (const auto& reporter = quorbel::engineContext().errorReporter) reporter(nCode);
    return kEngineErrorAnswerNo;
}
