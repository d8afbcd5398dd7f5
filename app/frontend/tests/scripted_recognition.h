// A scripted recognition engine for the front end's tests: the real frame runs a stage table whose stages
// do nothing except the score assembly, which writes a page of level single-staff systems through the
// engine's own output writers (or fails, or waits for a stop, as the script says for that run).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "recognition/frame/recognition_engine.h"

namespace partivona::testing {

enum class ScriptedRun { Recognise, Fail, WaitForStop };

struct RecognitionScript {
    // One entry per run, in order; runs beyond the list recognise a page of defaultSystems.
    std::vector<ScriptedRun> runs;
    // Systems of each recognised page, in order of the recognised pages; beyond the list: defaultSystems.
    std::vector<int> systemsPerPage;
    int defaultSystems = 2;
    int measuresPerSystem = 2;
    bool chordName = true;  // an "Am7/G" above the first measure of the first system
    // The time-signature code printed at the start of each recognised page, in page order (0: none); beyond
    // the list: 490 (common time).
    std::vector<std::int32_t> timePerPage;
    // Dots of every head; each measure holds four heads of a quarter, so one dot makes them fill 12/8.
    int headDots = 0;

    int runsDone = 0;
    int pagesWritten = 0;
    std::atomic<bool> waiting{false};  // a WaitForStop run is waiting
};

// The table runs the given script (one script at a time in a process).
const recognition::RecognitionStages& ScriptedStages(RecognitionScript& script);

// Writes a page of `systems` one-staff systems into ctx's output (as step 98 would).
void WriteScriptedPage(recognition::RecognitionContext& ctx, int systems, int measures, bool chordName,
                       std::int32_t timeCode = 490, int headDots = 0);

}  // namespace partivona::testing
