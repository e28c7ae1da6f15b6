#include "screens/screens.h"

// Not drawn yet: each routine only consumes its key, as every screen must.
void mainMenuScreen()
{
    state.keyEvent = KeyNone;
}

void altSetupScreen()
{
    state.keyEvent = KeyNone;
}

void vsiSetupScreen()
{
    state.keyEvent = KeyNone;
}

