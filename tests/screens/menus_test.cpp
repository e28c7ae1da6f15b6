// The main menu, ALTITUDE SETUP and VSI SETUP driven with real key presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/menu_paths.h"
#include "support/golden.h"

namespace {

using namespace menus;

using MainMenu = MenuTest;
using AltSetup = MenuTest;
using VsiSetup = MenuTest;

// Lit pixels in a rectangle, edges included.
int litIn(int x0, int y0, int x1, int y1)
{
    int n = 0;
    // The comparison is made before the addition, so a lit pixel adds 1 whatever its colour index.
    // Nothing is clipped: the rectangle must lie inside the frame, and an inverted one counts 0.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += frameBuffer[y * lcdWidth + x] != 0;
    return n;
}

// Rows of the scroll thumb lit on column 153 (the track itself is on 156),
// between the header rule and the soft-key bar.
std::pair<int, int> thumbRows()
{
    // Stays {-1, -1} when column 153 has no lit row. Gaps go unnoticed, as only the first and the
    // last lit row are kept.
    int top = -1, bottom = -1;
    for (int y = 26; y < 110; ++y)
        if (frameBuffer[y * lcdWidth + 153] != 0) {
            if (top < 0) top = y;
            bottom = y;
        }
    return {top, bottom};
}

struct CursorCase {
    std::string keys;
    int cursor;
    int scrollTop;
};

TEST_F(MainMenu, EntriesWrapBothWays)
{
    const std::vector<CursorCase> cases = {
        {"", 0, 0}, {"U", 1, 0}, {"UU", 2, 0}, {"UUU", 0, 0}, {"D", 2, 0}, {"DD", 1, 0}, {"DDD", 0, 0},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.keys);
        // SetUp has powered on once already, but the paths start at the main screen. Without this
        // restart the second case would type its P into the menu the first one left open.
        resetInstrument();
        on();
        frames(1);
        keys(toMainMenu + " " + c.keys);
        EXPECT_EQ(state.currentScreen, &mainMenuScreen);
        EXPECT_EQ(state.cursor, c.cursor);
    }
}

TEST_F(MainMenu, EachEntryShowsItsOwnIconAndThumb)
{
    // Thumb of a three-entry list: 26 rows from 30, 25 rows apart.
    const int thumbTop[3] = {30, 55, 80};
    std::vector<std::vector<ColourIndex>> icons;
    keys(toMainMenu);
    for (int entry = 0; entry < 3; ++entry) {
        // keys() handles a press in its own pass; this further pass makes the buffer show the
        // entry that press selected.
        frames(1);
        std::vector<ColourIndex> icon;
        for (int y = 45; y < 95; ++y)
            for (int x = 10; x < 60; ++x) icon.push_back(pixel(x, y));
        icons.push_back(icon);
        EXPECT_EQ(thumbRows(), std::make_pair(thumbTop[entry], thumbTop[entry] + 25)) << "entry " << entry;
        keys("U");
    }
    EXPECT_NE(icons[0], icons[1]);
    EXPECT_NE(icons[1], icons[2]);
    EXPECT_NE(icons[0], icons[2]);
}

TEST_F(MainMenu, OpeningASetupMenuResetsTheMenuState)
{
    // The bug screen leaves step 50 behind; the setup menu must start at 1.
    keys("2 P");
    // Without step 50 here the check for step 1 below would hold even if nothing were reset, hence
    // ASSERT and not EXPECT.
    ASSERT_EQ(state.stepSize, 50);
    keys(toMainMenu + " U P");
    EXPECT_EQ(state.currentScreen, &vsiSetupScreen);
    EXPECT_EQ(state.cursor, 0);
    EXPECT_EQ(state.scrollTop, 0);
    EXPECT_EQ(state.editing, 0);
    EXPECT_EQ(state.stepSize, 1);
}

TEST_F(MainMenu, ExitResetsTheMenuState)
{
    // The first F1 leaves ALTITUDE SETUP and UU moves the main menu to entry 2, so cursor 0 after
    // the second F1 comes from the exit and not from a cursor that never moved.
    keys(toAltSetup + " UUUU 2 1 UU 1");
    EXPECT_EQ(state.currentScreen, &mainScreen);
    EXPECT_EQ(state.cursor, 0);
    EXPECT_EQ(state.stepSize, 1);
    EXPECT_EQ(state.editing, 0);
}

TEST_F(AltSetup, RowsWrapAndScrollWithSerialOff)
{
    // Five of the six rows fit, and scrollTop follows from the cursor alone: cursor minus 4, but
    // at least 0. DD passes through row 5 (scrollTop 1) and still ends with 0 on row 4, although
    // row 4 would be visible either way.
    const std::vector<CursorCase> cases = {
        {"", 0, 0},     {"UUUU", 4, 0}, {"UUUUU", 5, 1}, {"UUUUUU", 0, 0},
        {"D", 5, 1},    {"DD", 4, 0},   {"DDDDDD", 0, 0},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetInstrument();
        on();
        frames(1);
        keys(toAltSetup + " " + c.keys);
        frames(1); // the scroll position follows the cursor when the menu is drawn
        EXPECT_EQ(state.cursor, c.cursor);
        EXPECT_EQ(state.scrollTop, c.scrollTop);
    }
}

TEST_F(AltSetup, RowsWrapAndScrollWithSerialOn)
{
    // With the serial output on there are eight rows and the walk starts on row 5. Seven U lead to
    // (5 + 7) mod 8 = 4, and the last row, 7, scrolls to 7 - 4 = 3.
    const std::vector<CursorCase> cases = {
        {"", 5, 1}, {"U", 6, 2}, {"UU", 7, 3}, {"UUU", 0, 0}, {"UUUD", 7, 3}, {"UUUUUUU", 4, 0},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetInstrument();
        on();
        frames(1);
        keys(toAltSetupSerialOn + " " + c.keys);
        frames(1);
        EXPECT_EQ(state.cursor, c.cursor);
        EXPECT_EQ(state.scrollTop, c.scrollTop);
    }
}

TEST_F(AltSetup, SerialOutShowsItsRowsAndLongerListAtOnce)
{
    keys(toAltSetup + " UUUUU P");
    frames(1);
    // Six rows, cursor 5: thumb rows 93..105; rows 6 and 7 do not exist.
    EXPECT_EQ(thumbRows(), std::make_pair(93, 105));
    const int below = litIn(0, 91, 150, 106); // visible row 4 = item 5 (SERIAL OUT)
    keys("U");
    frames(1);
    // Eight rows, cursor 5: thumb (95 x 5 + 300) / 10 = 77 to 86.
    EXPECT_EQ(thumbRows(), std::make_pair(77, 86));
    EXPECT_EQ(state.scrollTop, 1);
    // P ends the edit first; otherwise U would switch the serial output off again instead of
    // moving to row 6.
    keys("P U");
    frames(1);
    EXPECT_EQ(state.scrollTop, 2);
    EXPECT_GT(litIn(0, 91, 150, 106), 0) << "PROT is the bottom row";
    keys("U");
    frames(1);
    EXPECT_EQ(state.scrollTop, 3);
    // The same sum at cursor 7: (95 x 7 + 300) / 10 = 96, rounded down, and again ten rows high.
    EXPECT_EQ(thumbRows(), std::make_pair(96, 105));
    EXPECT_NE(below, litIn(0, 91, 150, 106));
}

// The setting a case checks, whatever its type in the record.
template <auto Field>
int setting()
{
    // Each field yields its own plain function without arguments, so fields of different types fit
    // the one int (*field)() column. The record is read when the function is called, so a table
    // built before the key walk still sees the final value.
    return int(state.*Field);
}

struct EditCase {
    const char* what;
    // Serves twice: as the number of U presses that reach the row from row 0, and as the cursor
    // expected after the edit.
    int row;
    std::string edit; // keys pressed while editing the row
    int (*field)();
    int expected;
};

TEST_F(AltSetup, EditingChangesEachRowByItsRule)
{
    // The edits start from the defaults, such as style 2 (TAPE) and resolution 0. Resolution has
    // four values, so UUUU returns to 0 and D gives 3. CAL, row 4, stops at limits instead of
    // wrapping and has its own table below.
    const std::vector<EditCase> cases = {
        // STYLE alternates CLASSIC and TAPE, skipping DIAL both ways.
        {"style up from TAPE", 0, "U", setting<&InstrumentState::displayStyle>, 0},
        {"style up twice", 0, "UU", setting<&InstrumentState::displayStyle>, 2},
        {"style down from TAPE", 0, "D", setting<&InstrumentState::displayStyle>, 0},
        {"style down twice", 0, "DD", setting<&InstrumentState::displayStyle>, 2},
        {"altitude unit up", 1, "U", setting<&InstrumentState::altitudeUnit>, 1},
        {"altitude unit up twice", 1, "UU", setting<&InstrumentState::altitudeUnit>, 0},
        {"altitude unit down", 1, "D", setting<&InstrumentState::altitudeUnit>, 1},
        {"pressure unit up", 2, "U", setting<&InstrumentState::pressureUnit>, 1},
        {"pressure unit down twice", 2, "DD", setting<&InstrumentState::pressureUnit>, 0},
        {"resolution up", 3, "U", setting<&InstrumentState::resolution>, 1},
        {"resolution up to the last", 3, "UUU", setting<&InstrumentState::resolution>, 3},
        {"resolution up wraps", 3, "UUUU", setting<&InstrumentState::resolution>, 0},
        {"resolution down wraps", 3, "D", setting<&InstrumentState::resolution>, 3},
        {"resolution down twice", 3, "DD", setting<&InstrumentState::resolution>, 2},
        {"serial out up", 5, "U", setting<&InstrumentState::serialOut>, 1},
        {"serial out up twice", 5, "UU", setting<&InstrumentState::serialOut>, 0},
        {"serial out down", 5, "D", setting<&InstrumentState::serialOut>, 1},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetInstrument();
        on();
        frames(1);
        keys(toAltSetup + " " + repeat('U', c.row) + " P " + c.edit);
        EXPECT_EQ(state.cursor, c.row) << "editing leaves the cursor alone";
        EXPECT_EQ(state.editing, 1);
        EXPECT_EQ(c.field(), c.expected);
    }
}

TEST_F(AltSetup, ProtocolWrapsBothWays)
{
    // PROT is row 6, one below SERIAL OUT, and takes the values 0 to 5. Step 6 gives 0 and step 7
    // gives 1; the two steps back then go 1, 0, 5 and wrap the other way.
    keys(toAltSetupSerialOn + " U P");
    for (int step = 1; step <= 7; ++step) {
        keys("U");
        EXPECT_EQ(state.protocol, step % 6);
    }
    keys("D D");
    EXPECT_EQ(state.protocol, 5);
}

TEST_F(AltSetup, StyleNeverLandsOnDial)
{
    // DIAL cannot be chosen here, but a record holding it steps to the
    // neighbour in the direction of the step.
    keys(toAltSetup + " P");
    // The record is written directly, since key presses cannot select DIAL. The edit is already
    // open by then, so the next key steps from the planted value.
    state.displayStyle = StyleDial;
    keys("U");
    EXPECT_EQ(state.displayStyle, 2);
    state.displayStyle = StyleDial;
    keys("D");
    EXPECT_EQ(state.displayStyle, 0);
}

struct CalCase {
    const char* what;
    std::string keys; // from editing the CAL row with step 1
    int altCal;
};

TEST_F(AltSetup, CalibrationRefusesAStepLeavingTheRangeAsAWhole)
{
    // The range is -125 to 125. A step that would leave it is dropped, not cut short: 124 + 10 =
    // 134 keeps 124, while 115 + 10 lands on 125 exactly. In the last case UUU at step 10 makes
    // 30, then DD at step 1 makes 28.
    const std::vector<CalCase> cases = {
        {"step 1 up to the limit", repeat('U', 125), 125},
        {"step 1 past the limit", repeat('U', 130), 125},
        {"step 1 down to the limit", repeat('D', 125), -125},
        {"step 1 past the lower limit", repeat('D', 127), -125},
        {"step 10 up", "2" + repeat('U', 12), 120},
        {"step 10 stays at 120", "2" + repeat('U', 13), 120},
        {"step 10 down stays at -120", "2" + repeat('D', 14), -120},
        {"step 10 from 124 is refused", repeat('U', 124) + "2U", 124},
        {"step 10 from 115 is taken", repeat('U', 115) + "2U", 125},
        {"back to step 1 goes on from 120", "2" + repeat('U', 13) + "2" + repeat('U', 5), 125},
        {"both ways", "2UUU2DD", 28},
    };
    for (const CalCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetInstrument();
        on();
        frames(1);
        keys(toAltSetup + " UUUU P " + c.keys);
        EXPECT_EQ(state.altCal, c.altCal);
    }
}

TEST_F(AltSetup, F2AlternatesTheStepOnEveryRow)
{
    keys(toAltSetup);
    // Each round must start with step 1 and no edit open, so its last keys close the edit and go
    // down a row. No value is turned on the way, so SERIAL OUT stays off and the list keeps its
    // six rows.
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        keys("2");
        EXPECT_EQ(state.stepSize, 10);
        keys("P 2");
        EXPECT_EQ(state.stepSize, 1) << "also while editing";
        keys("P U");
    }
}

TEST_F(AltSetup, StepLabelOnlyOnTheCalRow)
{
    // The F2 field of the soft-key bar, right of the separator on column 106.
    keys(toAltSetup);
    for (int row = 0; row < 6; ++row) {
        frames(1);
        // Both sides are bool, so this demands a label on row 4 and an empty field on the other
        // five rows.
        EXPECT_EQ(litIn(107, 111, 159, 127) > 0, row == 4) << "row " << row;
        keys("U");
    }
    keys("UUUU 2");
    frames(1);
    const int x10 = litIn(107, 111, 159, 127);
    keys("2");
    frames(1);
    EXPECT_GT(x10, litIn(107, 111, 159, 127)) << "X10 is wider than X1";
}

TEST_F(AltSetup, SettingsTakeEffectAndStayAfterLeaving)
{
    keys(toAltSetup + " PUP U PUP U PUP 1");
    EXPECT_EQ(state.currentScreen, &mainMenuScreen);
    EXPECT_EQ(state.displayStyle, 0);
    EXPECT_EQ(state.altitudeUnit, 1);
    EXPECT_EQ(state.pressureUnit, 1);
}

TEST_F(AltSetup, F1LeavesEvenWhileEditing)
{
    // F2 inside the edit makes the step 10, so UU gives 20. No P confirms it: the value is stored
    // as it is turned, and F1 keeps it while ending the edit.
    keys(toAltSetup + " UUUU P 2 UU 1");
    EXPECT_EQ(state.currentScreen, &mainMenuScreen);
    EXPECT_EQ(state.altCal, 20);
    EXPECT_EQ(state.editing, 0);
    EXPECT_EQ(state.stepSize, 1);
    EXPECT_EQ(state.cursor, 0);
}

TEST_F(VsiSetup, RowsWrapWithoutScrolling)
{
    const std::vector<CursorCase> cases = {
        {"U", 1, 0}, {"UUU", 3, 0}, {"UUUU", 0, 0}, {"D", 3, 0}, {"DDDD", 0, 0},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetInstrument();
        on();
        frames(1);
        keys(toVsiSetup + " " + c.keys);
        frames(1);
        EXPECT_EQ(state.cursor, c.cursor);
        EXPECT_EQ(state.scrollTop, c.scrollTop);
    }
}

TEST_F(VsiSetup, EditingChangesEachRowByItsRule)
{
    // vsiDisplay starts at 1 and vsiCal at 100. CAL holds at 50 and 150: of 55 presses up the last
    // five do nothing, and they are not saved up, since one D afterwards gives 149 at once.
    const std::vector<EditCase> cases = {
        {"display up", 0, "U", setting<&InstrumentState::vsiDisplay>, 0},
        {"display up twice", 0, "UU", setting<&InstrumentState::vsiDisplay>, 1},
        {"display down", 0, "D", setting<&InstrumentState::vsiDisplay>, 0},
        {"unit up", 1, "U", setting<&InstrumentState::vsiUnit>, 1},
        {"unit down", 1, "D", setting<&InstrumentState::vsiUnit>, 1},
        {"unit down twice", 1, "DD", setting<&InstrumentState::vsiUnit>, 0},
        {"scale up", 2, "U", setting<&InstrumentState::vsiScale>, 1},
        {"scale up wraps", 2, "UUU", setting<&InstrumentState::vsiScale>, 0},
        {"scale down wraps", 2, "D", setting<&InstrumentState::vsiScale>, 2},
        {"cal up", 3, "U", setting<&InstrumentState::vsiCal>, 101},
        {"cal stops at 150", 3, repeat('U', 55), setting<&InstrumentState::vsiCal>, 150},
        {"cal down", 3, "D", setting<&InstrumentState::vsiCal>, 99},
        {"cal stops at 50", 3, repeat('D', 55), setting<&InstrumentState::vsiCal>, 50},
        {"cal from the top down", 3, repeat('U', 55) + "D", setting<&InstrumentState::vsiCal>, 149},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetInstrument();
        on();
        frames(1);
        keys(toVsiSetup + " " + repeat('U', c.row) + " P " + c.edit);
        EXPECT_EQ(state.cursor, c.row);
        EXPECT_EQ(c.field(), c.expected);
    }
}

TEST_F(VsiSetup, PushTogglesEditingAndF1ReturnsOnVsi)
{
    keys(toVsiSetup + " UU P");
    EXPECT_EQ(state.editing, 1);
    keys("P");
    EXPECT_EQ(state.editing, 0);
    // P opens the edit again, U sets the scale to 1 and F1 leaves from inside the edit. The main
    // menu comes back on entry 1, the one VSI SETUP was opened from.
    keys("P U 1");
    EXPECT_EQ(state.vsiScale, 1);
    EXPECT_EQ(state.currentScreen, &mainMenuScreen);
    EXPECT_EQ(state.cursor, 1);
    EXPECT_EQ(state.editing, 0);
}

TEST_F(MainMenu, Golden)
{
    // Several walks leave out the closing P so that the frame shows a row being edited. For the
    // cal_x10 case the keys select step 10 on row 4, open the edit and turn down once, to -10.
    const std::vector<GoldenCase> cases = {
        {"menu_main_alt", toMainMenu},
        {"menu_main_vsi", toMainMenu + " U"},
        {"menu_main_misc", toMainMenu + " UU"},
        {"menu_alt_setup", toAltSetup},
        {"menu_alt_setup_cal_x10", toAltSetup + " UUUU 2 P D"},
        {"menu_alt_setup_editing_style", toAltSetup + " P"},
        {"menu_alt_setup_metres", toAltSetup + " U PUP U PUP U PUUUP"},
        {"menu_alt_setup_serial_row5", toAltSetupSerialOn},
        {"menu_alt_setup_prot_zek", toAltSetupSerialOn + " U P UUUU"},
        {"menu_alt_setup_test_row", toAltSetupSerialOn + " UU"},
        {"menu_vsi_setup", toVsiSetup},
        {"menu_vsi_setup_editing_cal", toVsiSetup + " UUU P UU"},
        {"menu_vsi_setup_mps", toVsiSetup + " U P U P U P U"},
    };
    expectGoldens(cases);
}

} // namespace
