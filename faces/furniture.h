// Screen furniture shared by the menu, setup, message and code screens:
// title header, soft-key bars with the rotary hint, menu rows, scroll
// indicator and step label.
#pragma once

#include <cstdint>

#include "lcd/lcd.h"

enum : uint8_t {
    SoftKeysNone = 0, // rule, separators and rotary hint only
    SoftKeysExit = 1,
    SoftKeysBack = 2,
    SoftKeysDone = 3,
};

void drawTitle(const char* title, const char* subtitle);
void drawKnobHint();
void drawSoftKeys(uint8_t kind);
void drawYesNoKeys();
// Labels over the F1 and F2 keys, either may be null; drawn over a bar that
// drawSoftKeys or drawYesNoKeys has laid out.
void drawSoftKeyLabels(const char* f1, const char* f2);
void drawScrollIndicator(uint16_t cursor, uint16_t itemCount);
void drawMenuRow(int8_t row, const char* label, const char* value);
void drawMenuText(int8_t row, const char* text, ColourIndex colour);
void drawStepLabel(uint8_t item);
