// Serial altitude sentences of the six receiver protocols.
#pragma once

#include <cstdint>

// Sum of the character codes before the terminator, modulo 256.
uint8_t byteSum(const char* text);

// Builds the sentence for the current settings into state.serialLine.
void buildSerialSentence();
