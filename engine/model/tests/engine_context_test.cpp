/*
 * Checks that resetEngineContext() puts a changed bEncConverting back to false and that sortSystem
 * is null afterwards.
 */
#include "engine/model/engine_context.h"

#include <gtest/gtest.h>

namespace quorbel {
namespace {

TEST(EngineContext, ResetRestoresStartValues) {
    engineContext().bEncConverting = true;
    resetEngineContext();
    EXPECT_FALSE(engineContext().bEncConverting);
    EXPECT_EQ(engineContext().sortSystem, nullptr);
}

}  // namespace
}  // namespace quorbel
