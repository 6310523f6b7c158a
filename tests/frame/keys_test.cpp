// The event model of the function keys: presses, states, boundaries and nesting.
#include <gtest/gtest.h>

#include <vector>

#include "program/keys.h"

using namespace gv;

namespace {

// gtest builds a new fixture for each test, so each starts with its own Program and an empty log;
// a logging handler appends its key number, which makes ran the order in which handlers ran.
struct Keys : ::testing::Test {
    Program p;
    std::vector<int> ran;

    void handler_logging(int n) {
        on_key(p, n, [this, n](Program&) { ran.push_back(n); });
    }
};

TEST_F(Keys, PressRunsOnlyAtTheNextBoundary) {
    handler_logging(1);
    key_enable(p, 1);
    key_pressed(p, 1);
    EXPECT_TRUE(ran.empty());
    boundary(p);
    EXPECT_EQ(ran, std::vector<int>{1});
    // With no new press this boundary must add nothing: the first one used the press up.
    boundary(p);
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(p.keys.mode[1], KeyMode::enabled);
}

TEST_F(Keys, DisabledKeyForgetsPresses) {
    handler_logging(2);
    key_pressed(p, 2);  // disabled at start
    key_enable(p, 2);
    boundary(p);
    EXPECT_TRUE(ran.empty());
    key_pressed(p, 2);
    key_disable(p, 2);  // drops the pending press
    key_enable(p, 2);
    boundary(p);
    EXPECT_TRUE(ran.empty());
}

TEST_F(Keys, SuspendedKeyRemembersOnePressUntilEnabled) {
    handler_logging(8);
    key_suspend(p, 8);
    key_pressed(p, 8);
    key_pressed(p, 8);
    boundary(p);
    EXPECT_TRUE(ran.empty());
    key_enable(p, 8);
    boundary(p);
    boundary(p);
    EXPECT_EQ(ran, std::vector<int>{8});  // two presses count as one
}

TEST_F(Keys, KeyWithoutHandlerDoesNothing) {
    key_enable(p, 7);
    key_pressed(p, 7);
    boundary(p);
    EXPECT_FALSE(p.keys.pending[7]);
}

TEST_F(Keys, OwnKeyIsSuspendedWhileItsHandlerRunsAndOthersNest) {
    handler_logging(6);
    on_key(p, 1, [this](Program& q) {
        ran.push_back(1);
        EXPECT_EQ(q.keys.mode[1], KeyMode::suspended);
        key_pressed(q, 1);  // remembered, runs after this handler
        key_pressed(q, 6);
        // Key 1 is suspended here, so this boundary leaves its press waiting and runs only key 6;
        // the 6 therefore lands between 1 and -1.
        boundary(q);        // F6 nests here
        ran.push_back(-1);
    });
    key_enable(p, 1);
    key_enable(p, 6);
    key_pressed(p, 1);
    boundary(p);
    EXPECT_EQ(ran, (std::vector<int>{1, 6, -1}));
    EXPECT_EQ(p.keys.mode[1], KeyMode::enabled);
    boundary(p);  // the press made during the handler
    EXPECT_EQ(ran.back(), -1);
    // The second round logs 1, 6, -1 again, so 3 + 3 entries; the press it made on key 1 is still
    // waiting.
    EXPECT_EQ(ran.size(), 6u);
}

TEST_F(Keys, HandlerThatDisablesItsKeyLeavesItDisabled) {
    on_key(p, 9, [](Program& q) { key_disable(q, 9); });
    key_enable(p, 9);
    key_pressed(p, 9);
    boundary(p);
    // Returning from a handler must not enable the key again when the handler itself disabled it.
    EXPECT_EQ(p.keys.mode[9], KeyMode::disabled);
}

TEST_F(Keys, HandlerThatDisablesThenEnablesForgetsPressesMeanwhile) {
    int runs = 0;
    on_key(p, 2, [&runs](Program& q) {
        ++runs;
        // Disabling replaces the suspended state, and a disabled key drops presses that a
        // suspended one would keep, so the second boundary finds nothing to run.
        key_disable(q, 2);
        key_pressed(q, 2);  // forgotten: the comment prompt is not opened twice
        key_enable(q, 2);
    });
    key_enable(p, 2);
    key_pressed(p, 2);
    boundary(p);
    boundary(p);
    EXPECT_EQ(runs, 1);
}

TEST_F(Keys, NoHandlerRunsDuringRecovery) {
    handler_logging(1);
    key_enable(p, 1);
    key_pressed(p, 1);
    // Recovery postpones the press instead of dropping it: the same press runs at the first
    // boundary after the flag is cleared.
    p.keys.in_recovery = true;
    boundary(p);
    EXPECT_TRUE(ran.empty());
    p.keys.in_recovery = false;
    boundary(p);
    EXPECT_EQ(ran.size(), 1u);
}

TEST(SmallHandlers, F1TogglesHoldAndF6RestoresKilometresExactly) {
    Program p;
    p.fix.distance_unit_factor = 1.0f;
    toggle_display_hold(p);
    EXPECT_EQ(p.fix.display_hold, 1);
    toggle_display_hold(p);
    EXPECT_EQ(p.fix.display_hold, 0);
    toggle_distance_unit(p);
    EXPECT_FLOAT_EQ(p.fix.distance_unit_factor, 0.539957f);
    toggle_distance_unit(p);
    // Compared exactly, not with EXPECT_FLOAT_EQ, which tolerates small rounding differences:
    // switching there and back must leave no drift.
    EXPECT_EQ(p.fix.distance_unit_factor, 1.0f);
}

}  // namespace
