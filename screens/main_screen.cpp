#include "screens/screens.h"

// Not drawn yet: each routine only consumes its key, as every screen must.
void mainScreen()
{
    state.keyEvent = KeyNone;
}

void bugScreen()
{
    state.keyEvent = KeyNone;
}

