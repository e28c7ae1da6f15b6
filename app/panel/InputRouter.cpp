#include "InputRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

#include "InstrumentPanel.h"

using frontpanel::KeyDown;
using frontpanel::KeyF1;
using frontpanel::KeyF2;
using frontpanel::KeyNone;
using frontpanel::KeyPush;
using frontpanel::KeyUp;

namespace {

// One notch of a mouse wheel, in eighths of a degree.
constexpr int wheelDetent = 120;

struct KeyBinding {
    Qt::Key pcKey;
    uint8_t key;
};

// Return is the main Enter key, Enter the keypad's. "+" is a shifted key on
// many layouts and "=" the same key unshifted; the keypad's + and - arrive
// as Key_Plus and Key_Minus with the keypad modifier.
constexpr KeyBinding keyBindings[] = {
    {Qt::Key_F1, KeyF1},      {Qt::Key_F2, KeyF2},     {Qt::Key_Return, KeyPush},
    {Qt::Key_Enter, KeyPush}, {Qt::Key_Up, KeyUp},     {Qt::Key_Right, KeyUp},
    {Qt::Key_Plus, KeyUp},    {Qt::Key_Equal, KeyUp},  {Qt::Key_Down, KeyDown},
    {Qt::Key_Left, KeyDown},  {Qt::Key_Minus, KeyDown},
};

// Shift and the keypad only choose which character a key gives; with any
// other modifier the press is a command of the window (Alt for the menus,
// Ctrl+C in the log), not an instrument key.
constexpr Qt::KeyboardModifiers characterModifiers = Qt::ShiftModifier | Qt::KeypadModifier;

} // namespace

InputRouter::InputRouter(QWidget& target, QList<QWidget*> faceParts, InstrumentPanel& instrumentPanel)
    : instrument(instrumentPanel), window(target), face(std::move(faceParts))
{
    // On the application rather than the window: a key press goes straight
    // to the focused control, and only the application sees it before the
    // control acts on it. The wheel is watched here too, once, as it climbs
    // from the control under the pointer to the window.
    qApp->installEventFilter(this);
}

uint8_t InputRouter::instrumentKey(const QKeyEvent& event)
{
    if (event.modifiers() & ~characterModifiers) return KeyNone;
    for (const KeyBinding& binding : keyBindings)
        if (event.key() == binding.pcKey) return binding.key;
    return KeyNone;
}

// A widget that takes typed text says so by enabling input methods, and
// stops when it is made read-only (line edits, spin boxes, editable combo
// boxes and text edits all do), so the Communications log, which is
// read-only, lets the keys through. The menu bar takes the focus while it is
// worked with Alt and the arrow keys.
bool InputRouter::keepsKeys(const QWidget* focus)
{
    if (focus == nullptr) return false;
    return focus->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QMenuBar*>(focus);
}

bool InputRouter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return routeKey(watched, *static_cast<QKeyEvent*>(event));
    case QEvent::Wheel:
        return watched == &window && turnRotary(*static_cast<QWheelEvent*>(event));
    default:
        return false;
    }
}

// Keys aimed at another window (a dialog, an open menu) are not the
// instrument's. Taken here, the press never reaches the focused control, so
// a focused slider does not move and a focused button is not pressed.
bool InputRouter::routeKey(QObject* receiver, const QKeyEvent& event)
{
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (target == nullptr || target->window() != &window) return false;
    const uint8_t key = instrumentKey(event);
    if (key == KeyNone || keepsKeys(QApplication::focusWidget())) return false;
    instrument.key(key);
    return true;
}

// One detent per notch, through the same one-slot delivery as the "+" and
// "-" buttons; half notches add up. Elsewhere the wheel is left alone.
bool InputRouter::turnRotary(QWheelEvent& event)
{
    const QPoint at = event.position().toPoint();
    const bool overFace = std::any_of(face.cbegin(), face.cend(), [&](const QWidget* part) {
        return part->rect().contains(part->mapFrom(&window, at));
    });
    if (!overFace) return false;
    wheelRemainder += event.angleDelta().y();
    for (; wheelRemainder >= wheelDetent; wheelRemainder -= wheelDetent) instrument.key(KeyUp);
    for (; wheelRemainder <= -wheelDetent; wheelRemainder += wheelDetent) instrument.key(KeyDown);
    event.accept();
    return true;
}
