#include "screens/list_menu.h"

#include "faces/furniture.h"
#include "screens/screens.h"

namespace {

// Five rows fit; once the cursor passes the fifth it becomes the bottom one.
constexpr uint8_t visibleRows = 5;

void scrollToCursor()
{
    state.scrollTop = state.cursor < visibleRows ? 0 : uint8_t(state.cursor - (visibleRows - 1));
}

bool rowPresent(const MenuRow& row) { return row.present == nullptr || row.present(); }

// The row under the cursor; null past the table. Its presence is not asked:
// a cursor never rests on a missing row.
const MenuRow* cursorRow(const ListMenu& menu)
{
    return state.cursor < menu.rowCount ? &menu.rows[state.cursor] : nullptr;
}

} // namespace

uint8_t presentRowCount(const ListMenu& menu)
{
    uint8_t count = 0;
    for (uint8_t i = 0; i < menu.rowCount; ++i)
        if (rowPresent(menu.rows[i])) ++count;
    return count;
}

uint8_t wrapCursor(uint8_t cursor, uint8_t count, bool up)
{
    const uint8_t last = uint8_t(count - 1);
    if (up) return cursor < last ? uint8_t(cursor + 1) : 0;
    return cursor > 0 ? uint8_t(cursor - 1) : last;
}

void drawListMenu(const ListMenu& menu)
{
    scrollToCursor();
    drawTitle(menu.title, menu.subtitle);
    if (menu.scrollIndicator) drawScrollIndicator(state.cursor, presentRowCount(menu));

    // A value is formatted whole before it is drawn; 32 characters hold the
    // widest CAL text ("%+d %dft" of an int16 and an int32) with room to spare.
    char scratch[32];
    for (uint8_t i = 0; i < menu.rowCount; ++i) {
        const MenuRow& row = menu.rows[i];
        if (!rowPresent(row)) continue;
        const int8_t line = int8_t(i - state.scrollTop);
        if (row.value != nullptr)
            drawMenuRow(line, row.label, row.value(scratch, sizeof scratch));
        else
            drawMenuText(line, row.label, state.cursor == i ? colours::red : colours::white);
    }
}

void handleListMenuKey(const ListMenu& menu)
{
    const MenuRow* row = cursorRow(menu);
    switch (state.keyEvent) {
    case KeyPush:
        if (row != nullptr && row->push != nullptr)
            row->push();
        else
            state.editing = state.editing == 0 ? 1 : 0;
        break;
    case KeyUp:
    case KeyDown: {
        const bool up = state.keyEvent == KeyUp;
        if (state.editing == 1) {
            if (row != nullptr && row->adjust != nullptr) row->adjust(up);
        } else {
            state.cursor = wrapCursor(state.cursor, presentRowCount(menu), up);
        }
        break;
    }
    default:
        break;
    }
    state.keyEvent = KeyNone;
}
