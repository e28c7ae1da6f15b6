/*
 * Checks the shared resets of the menu state and the table that pairs screen routines with names.
 * returnToMain and enterScreen both clear editing and scrolling and set the step to 1, but only
 * returnToMain changes the screen.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/instrument_fixture.h"

namespace {

using Dispatch = InstrumentTest;

TEST_F(Dispatch, ReturnToMainResetsTheMenuState)
{
    // Every field starts away from its expected value, so a forgotten reset shows.
    state.currentScreen = altSetupScreen;
    state.editing = 1;
    state.cursor = 6;
    state.scrollTop = 2;
    state.stepSize = 10;
    returnToMain();
    EXPECT_EQ(state.currentScreen, &mainScreen);
    EXPECT_EQ(state.editing, 0);
    EXPECT_EQ(state.cursor, 0);
    EXPECT_EQ(state.scrollTop, 0);
    EXPECT_EQ(state.stepSize, 1);
}

TEST_F(Dispatch, EnterScreenSelectsARowAndLeavesTheScreenAlone)
{
    state.currentScreen = infoScreen;
    state.codeScratch = 1;
    state.editing = 1;
    state.scrollTop = 3;
    state.stepSize = 500;
    enterScreen(2);
    EXPECT_EQ(state.currentScreen, &infoScreen);
    EXPECT_EQ(state.codeScratch, 0);
    EXPECT_EQ(state.editing, 0);
    EXPECT_EQ(state.cursor, 2);
    EXPECT_EQ(state.scrollTop, 0);
    EXPECT_EQ(state.stepSize, 1);
}

TEST(ScreenTable, NamesEveryScreenOnce)
{
    std::set<ScreenFn> routines;
    std::set<std::string> names;
    for (const ScreenEntry& e : screenTable) {
        routines.insert(e.fn);
        names.insert(e.name);
        EXPECT_STREQ(screenName(e.fn), e.name);
    }
    // Sets drop duplicates, so a repeated routine or name would make one too small.
    EXPECT_EQ(routines.size(), size_t(screenCount));
    EXPECT_EQ(names.size(), size_t(screenCount));
    EXPECT_EQ(screenName(nullptr), nullptr);
    // A routine that is no screen has no name.
    EXPECT_EQ(screenName(returnToMain), nullptr);
}

} // namespace
