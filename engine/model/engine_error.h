#pragma once

#include <stdexcept>
#include <string>

// Error reporting of the engine.
//  - ReportEngineError: the engine's report of a failed allocation (code 1). The library never shows a
//    box or ends the process itself: the program installs its reporter in the engine context
//    (EngineContext::errorReporter) and decides there; the caller always gets its failure value back.
//  - quorbel::InvalidArgument: what a caller gets for breaking an exported operation's contract (an index
//    outside a collection where the operation names no failure value).

// Code of an allocation failure.
inline constexpr int kEngineErrorOutOfMemory = 1;

// Code of a font or metric that a drawing could not make ("Error: There is no enough resource."); the
// drawing goes on.
inline constexpr int kEngineErrorNoResource = 2;

// The answer "No" of the old Yes/No report, returned for code 1.
inline constexpr int kEngineErrorAnswerNo = 7;

// Code 1: reports to the program's reporter and returns kEngineErrorAnswerNo. Any other code is not
// reported and returns code - 1.
int ReportEngineError(int nCode);

namespace quorbel {

class InvalidArgument : public std::invalid_argument {
public:
    explicit InvalidArgument(const std::string& what) : std::invalid_argument(what) {}
};

}  // namespace quorbel
