// The note groups the score assembly makes of a page that has been run through the stem passes: the tests that
// check what a drawn page reads as walk them through one function.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/output/recognition_output.h"

namespace recognition::testing {

// Runs the output stages on ctx, then calls visit(item, staff index in its system) on every stemmed or stemless
// note group (rests left out) of the page, in reading order.
template <typename Visit>
void VisitAssembledNoteGroups(RecognitionContext& ctx, Visit visit) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (std::size_t s = 0; s < system.staves.size(); ++s)
                for (const RecognizedMeasure& measure : system.staves[s].measures)
                    for (const MeasureItem& item : measure.items)
                        if (item.type == kItemNoteGroup && !IsRestGroup(item)) visit(item, static_cast<int>(s));
}

}  // namespace recognition::testing
