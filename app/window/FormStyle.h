// The form's fonts, and its style at a zoom: what a style draws at a fixed
// size grows with the text, so a zoomed form looks like the form at 1x.
#pragma once

#include <QFont>

class QStyle;

// "MS Sans Serif" 8 point is 11 pixels high, the rotary buttons' 12 point
// bold 16 pixels.
inline constexpr int formFontPixels = 11;
inline constexpr int rotaryFontPixels = 16;

QFont formFont(int pixelSize, bool bold = false);
// The style for a control of the form at zoom (1 to zoomMax); mnemonics
// false draws no underlined letter. Null at zoom 1 with mnemonics.
QStyle* formStyle(int zoom, bool mnemonics);

class QIcon;
// The desktop entry's icon, so that the title bar and the task switcher show
// the instrument rather than the toolkit's default.
QIcon formIcon();
