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
// A setting that picks one of Count named options; the rotary steps through
// them with wrap-around.

template <auto Field, uint8_t Count>
void stepOption(bool up)
{
    auto& value = state.*Field;
    using T = std::remove_reference_t<decltype(value)>;
    value = T(wrapCursor(uint8_t(value), Count, up));
}

template <auto Field, const char* (*Name)(unsigned)>
const char* optionText(char*, size_t)
{
    return Name(state.*Field);
}

template <auto Field, uint8_t Count, const char* (*Name)(unsigned)>
constexpr MenuRow optionRow(const char* label, bool (*present)() = nullptr)
{
    return {label, optionText<Field, Name>, stepOption<Field, Count>, present, nullptr};
}

// A row that is only its label and acts on push.
constexpr MenuRow actionRow(const char* label, void (*push)(), bool (*present)() = nullptr)
{
    return {label, nullptr, nullptr, present, push};
}
