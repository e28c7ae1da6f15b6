// List menus as data. A menu is a table of rows, one line each: the label,
// how its value reads, what one rotary detent does to it while it is being
// edited, whether the row is there at all, and what the push button does on
// it. One routine draws every list menu and one handles its keys, so
// scrolling, cursor wrap and the edit toggle exist once.
//
// A list screen stays one routine: it calls drawListMenu, draws whatever else
// it shows (soft keys, step label), handles its own F1/F2, and finally calls
// handleListMenuKey, which clears the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "instrument/state.h"

struct MenuRow {
    const char* label;
    // Text drawn after the label, built in scratch or returned from a table;
    // null for a row that is only its label, drawn red while selected.
    const char* (*value)(char* scratch, size_t size) = nullptr;
    // One rotary detent while the row is being edited; null: never edited.
    void (*adjust)(bool up) = nullptr;
    // Whether the row is in the list now; null: always. Rows that come and go
    // are the last ones, so the others keep their numbers.
    bool (*present)() = nullptr;
    // The push button on this row; null: it toggles editing.
    void (*push)() = nullptr;
};

struct ListMenu {
    const char* title;
    const char* subtitle;
    const MenuRow* rows;
    uint8_t rowCount;
    bool scrollIndicator;
};

template <size_t N>
constexpr ListMenu listMenu(const char* title, const char* subtitle, const MenuRow (&rows)[N],
                            bool scrollIndicator = true)
{
    static_assert(N > 0 && N < 256);
    return {title, subtitle, rows, uint8_t(N), scrollIndicator};
}

// Rows of the list as it stands now.
uint8_t presentRowCount(const ListMenu& menu);

// The cursor one step on, wrapping around a list of count entries.
uint8_t wrapCursor(uint8_t cursor, uint8_t count, bool up);

// Scrolls the selected row into view, then draws the title, the scroll
// indicator and every row present.
void drawListMenu(const ListMenu& menu);

// Push and the rotary control as every list menu takes them, then clears the
// key: push runs the row's action or toggles editing; a detent adjusts the row
// being edited or moves the cursor with wrap-around.
void handleListMenuKey(const ListMenu& menu);

// ---- Value kinds -----------------------------------------------------------
// A row that edits a setting names its row of the settings table, which gives
// the limits, the step and an option's names: settingIndex("vsiCal").

// An option setting: the rotary steps through its names with wrap-around.
template <size_t Setting>
void stepOption(bool up)
{
    constexpr const SettingSpec& spec = settingSpecs[Setting];
    static_assert(isOption(spec), "an option row edits an option setting");
    spec.set(state, wrapCursor(uint8_t(spec.get(state)), uint8_t(spec.max + 1), up));
}

template <size_t Setting>
const char* optionText(char*, size_t)
{
    return optionName(settingSpecs[Setting], state);
}

template <size_t Setting>
constexpr MenuRow optionRow(const char* label, bool (*present)() = nullptr)
{
    return {label, optionText<Setting>, stepOption<Setting>, present, nullptr};
}

// A number: one detent moves it by its step, times the step size F2 chooses
// where the screen offers one; a move that would leave the limits is refused,
// not clamped.
enum class StepSize : uint8_t { row, timesStepSize };

template <size_t Setting, StepSize Size = StepSize::row>
void stepNumber(bool up)
{
    constexpr const SettingSpec& spec = settingSpecs[Setting];
    static_assert(!isOption(spec), "a number row edits a number");
    const int64_t step = int64_t(spec.step) * (Size == StepSize::timesStepSize ? state.stepSize : 1);
    const int64_t moved = int64_t(spec.get(state)) + (up ? step : -step);
    if (moved >= spec.min && moved <= spec.max) spec.set(state, int32_t(moved));
}

// Text is the row's formatter: the number with its unit, built in scratch.
template <size_t Setting, StepSize Size = StepSize::row>
constexpr MenuRow numberRow(const char* label, const char* (*text)(char* scratch, size_t size),
                            bool (*present)() = nullptr)
{
    return {label, text, stepNumber<Setting, Size>, present, nullptr};
}

// A row that is only its label and acts on push.
constexpr MenuRow actionRow(const char* label, void (*push)(), bool (*present)() = nullptr)
{
    return {label, nullptr, nullptr, present, push};
}
