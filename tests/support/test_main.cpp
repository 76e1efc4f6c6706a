// Test main: each test process gets its own settings folder and temporary folder, removed at the
// end, so tests never see each other's files or the user's.

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TsTestProcessFolder folder;
    return RUN_ALL_TESTS();
}
