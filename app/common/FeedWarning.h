// The warning a feed gives when its input cannot be used: in the status bar
// and in a message box that does not wait. A box's own event loop would hold
// the frame loop, which runs the instrument from inside the window's message
// processing, for as long as the box stayed open.
#pragma once

#include <QString>

class QStatusBar;
class QWidget;

// The box opens over the dialog that is open at that moment, or else over
// window; one asked for while the window is still being set up (a bad
// command-line option) waits until the window is on the screen.
void showFeedWarning(QWidget& window, QStatusBar& statusBar, const QString& text);
