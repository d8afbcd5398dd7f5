// The program's tests run with one application object of the program's own class for the whole test run
// (offscreen unless QT_QPA_PLATFORM names another platform).
#include <gtest/gtest.h>

#include "app/shell/guarded_application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    partivona::GuardedApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
