// The one main of every test program. The Qt application exists before the first fixture is built, on the
// offscreen platform unless the environment names another: widgets, sockets, timers and child processes all
// want one, and a fixture member that is a widget is built before any SetUp could make it.
#include "UiTestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TestApp();
    return RUN_ALL_TESTS();
}
