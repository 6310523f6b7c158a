// The tests' main: every program a test starts (and the tests themselves) reads its settings
// from an empty folder of its own, never from the user's ~/.config.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/run_gpsview.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string config = gvtest::make_temp_dir("config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const int status = RUN_ALL_TESTS();
    gvtest::remove_tree(config);
    return status;
}
