#include "screens/screens.h"

// Not drawn yet: each routine only consumes its key, as every screen must.
void testWarningScreen()
{
    state.keyEvent = KeyNone;
}

void testAltitudeScreen()
{
    state.keyEvent = KeyNone;
}

