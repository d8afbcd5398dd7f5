#include "engine/model/engine_error.h"

#include "engine/model/engine_context.h"

int ReportEngineError(int nCode) {
    if (nCode != kEngineErrorOutOfMemory) return nCode - 1;
    // The report used to offer ending the process; the engine now leaves that to the program and
    // always hands the failure back to its caller.
    if (const auto& reporter = quorbel::engineContext().errorReporter) reporter(nCode);
    return kEngineErrorAnswerNo;
}
