#include "screens/screens.h"

// Not drawn yet: each routine only consumes its key, as every screen must.
void unlockScreen()
{
    state.keyEvent = KeyNone;
}

void securitySetupScreen()
{
    state.keyEvent = KeyNone;
}

void enterCodeScreen()
{
    state.keyEvent = KeyNone;
}

void newCodeScreen()
{
    state.keyEvent = KeyNone;
}

void confirmCodeScreen()
{
    state.keyEvent = KeyNone;
}

void codeResultScreen()
{
    state.keyEvent = KeyNone;
}

