/*
 * Replaces the recognition stages by a table in which score assembly does the work and the others
 * return at once. Each run of that stage takes the next entry of the current script and fails,
 * waits for a stop request or writes a page through the output functions. The stage functions
 * receive only the context and a number, so they reach the script through a process-wide pointer;
 * it has to be set before a run, and the script must live until the run ends.
 */
#include "app/frontend/tests/scripted_recognition.h"

#include <chrono>
#include <thread>

#include "recognition/frame/recognition_context.h"
#include "recognition/output/recognition_output.h"

namespace partivona::testing {

namespace {

using namespace recognition;

constexpr std::int32_t kSpacing = 16;     // pixels per staff space
constexpr std::int32_t kFirstX = 100;
constexpr std::int32_t kWidth = 2400;
constexpr std::int32_t kSystemPitch = 220;
constexpr std::int32_t kMeasureWidth = 500;

RecognitionScript* g_script = nullptr;  // the script the table's plain functions read

StageResult noop(RecognitionContext&, std::int32_t) { return nullptr; }

StageResult assemble(RecognitionContext& ctx, std::int32_t) {
    RecognitionScript& s = *g_script;
    // Two counters advance separately: runsDone on each run, pagesWritten on recognised runs only.
    // With runs {Fail, Recognise} the second run is run 1 but page 0, so it takes
    // systemsPerPage[0].
    const std::size_t run = static_cast<std::size_t>(s.runsDone++);
    const ScriptedRun what = run < s.runs.size() ? s.runs[run] : ScriptedRun::Recognise;
    switch (what) {
    case ScriptedRun::Fail:
        return kError;
    case ScriptedRun::WaitForStop: {
        s.waiting = true;
        // The ten-second limit ends the wait if no stop arrives, and the run then reports kError
        // instead of kUserStop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ctx.stopRequested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.waiting = false;
        return ctx.stopRequested() ? kUserStop : kError;
    }
    case ScriptedRun::Recognise:
        break;
    }
    const std::size_t page = static_cast<std::size_t>(s.pagesWritten++);
    const int systems = page < s.systemsPerPage.size() ? s.systemsPerPage[page] : s.defaultSystems;
    const std::int32_t time = page < s.timePerPage.size() ? s.timePerPage[page] : 490;
    WriteScriptedPage(ctx, systems, s.measuresPerSystem, s.chordName, time, s.headDots);
    return nullptr;
}

}  // namespace

const RecognitionStages& ScriptedStages(RecognitionScript& script) {
    g_script = &script;
    // The table is built on the first call only; later calls change just the script pointer, so a
    // table reference taken earlier runs the new script.
    static const RecognitionStages stages = [] {
        RecognitionStages t;
        for (StageEntry& e : t.entries) e = {noop, nullptr};
        t[Stage::ScoreAssembly] = {assemble, nullptr};
        t[Stage::OutputFinish] = {noop, FreeRecognitionOutput};
        return t;
    }();
    return stages;
}

void WriteScriptedPage(RecognitionContext& ctx, int systems, int measures, bool chordName, std::int32_t timeCode,
                       int headDots) {
    ctx.PageSpacing = kSpacing * 1024;
    ctx.page.width = kWidth;
    ctx.page.height = 3400;
    ctx.StaffTable.clear();
    for (int sys = 0; sys < systems; ++sys) {
        const std::int32_t top = 200 + sys * kSystemPitch;
        StaffRecord staff;
        for (std::int32_t k = 0; k < kStaffLines; ++k)
            staff.LineY[static_cast<std::size_t>(k)].assign(kWidth, (top + k * kSpacing) * 1024);
        staff.Spacing = kSpacing * 1024;
        staff.FirstX = kFirstX;
        staff.EndX = kWidth - 100;
        staff.SystemNumber = sys;
        ctx.StaffTable.push_back(std::move(staff));
    }
    ctx.extras = std::make_unique<RecognitionExtras>();
    ctx.extras->connections.push_back(StaffConnection{-1, 0, 0, 0, 0});
    StartRecognitionOutput(ctx);
    FillRecognizedPage(ctx);
    std::int32_t group = 0;
    for (int sys = 0; sys < systems; ++sys) {
        for (int m = 0; m < measures; ++m) {
            AddMeasure(ctx, sys, 0);
            const std::int32_t left = m * kMeasureWidth;
            if (m == 0 && sys == 0) {
                const std::int32_t middle = 200 + 2 * kSpacing;
                AppendClef(ctx, sys, 0, 58, kFirstX + 20, middle, 2);
                if (timeCode != 0) AppendTimeSignature(ctx, sys, 0, timeCode, kFirstX + 60, middle);
            }
            for (int n = 0; n < 4; ++n) {
                MeasureItem item = NewNoteGroupItem();
                item.words[kGroupHeadCount] = 1;
                item.words[HeadWord(0, kHeadPosition)] = n - 2;
                item.words[HeadWord(0, kHeadShape)] = 3;
                item.words[HeadWord(0, kHeadStemSide)] = 1;
                // Measure 1 starts at 500, so its heads stand at 620, 710, 800 and 890, before its
                // bar line at 1000.
                item.words[kGroupX] = left + 120 + n * 90;
                item.words[kGroupStemUp] = 1;
                item.words[kGroupDotCount] = headDots;
                // Counted through the whole page, so no two note groups share a beam group.
                item.words[kGroupBeamGroup] = 1000 + group++;
                AppendItem(ctx, sys, 0, item);
            }
            const std::int32_t right = left + kMeasureWidth;
            AppendBarLine(ctx, sys, 0, SystemBar{kBarSingle, kFirstX + right, right - 2, right, 0});
            CloseMeasure(ctx, sys, 0);
        }
    }
    if (chordName) AddChordNameText(ctx, 20 * 1741, 0, 200 - 3 * kSpacing, kFirstX + 130, 0, "Am7/G");
}

}  // namespace partivona::testing
