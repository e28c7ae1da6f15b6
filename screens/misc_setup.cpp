#include "screens/screens.h"

// Not drawn yet: each routine only consumes its key, as every screen must.
void miscSetupScreen()
{
    state.keyEvent = KeyNone;
}

void backlightScreen()
{
    state.keyEvent = KeyNone;
}

void infoScreen()
{
    state.keyEvent = KeyNone;
}

void loadDefaultsScreen()
{
    state.keyEvent = KeyNone;
}

void defaultsMessageScreen()
{
    state.keyEvent = KeyNone;
}

