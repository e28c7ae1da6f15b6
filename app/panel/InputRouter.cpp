#include "InputRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "frontpanel/keys.h"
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

// The keys a browser names by a word rather than by the character they
// give. Return is the main Enter key, Enter the keypad's.
struct NamedKey {
    int qtKey;
    const char* name;
};

constexpr NamedKey namedKeys[] = {
    {Qt::Key_Return, "Enter"},     {Qt::Key_Enter, "Enter"},         {Qt::Key_Up, "ArrowUp"},
    {Qt::Key_Down, "ArrowDown"},   {Qt::Key_Left, "ArrowLeft"},      {Qt::Key_Right, "ArrowRight"},
    {Qt::Key_PageUp, "PageUp"},    {Qt::Key_PageDown, "PageDown"},   {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},          {Qt::Key_Escape, "Escape"},       {Qt::Key_Tab, "Tab"},
    {Qt::Key_Backspace, "Backspace"}, {Qt::Key_Delete, "Delete"}, {Qt::Key_Insert, "Insert"},
};

constexpr int functionKeys = Qt::Key_F35 - Qt::Key_F1 + 1;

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
    return frontpanel::pcKeyCode(pcKeyName(event)).value_or(KeyNone);
}

// A key that gives a character is named by it: Qt's codes of those keys are
// their ASCII codes, the letters' in capitals. "+" arrives as Key_Plus
// whether typed with Shift or on the keypad, as a browser names both "+".
std::string InputRouter::pcKeyName(const QKeyEvent& event)
{
    const int key = event.key();
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + functionKeys) return "F" + std::to_string(key - Qt::Key_F1 + 1);
    for (const NamedKey& named : namedKeys)
        if (key == named.qtKey) return named.name;
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        const char c = char(key);
        const bool capital = (event.modifiers() & Qt::ShiftModifier) != 0;
        return std::string(1, capital ? c : char(std::tolower(static_cast<unsigned char>(c))));
    }
    return {};
}

int InputRouter::qtKey(std::string_view pcKeyName)
{
    for (const NamedKey& named : namedKeys)
        if (pcKeyName == named.name) return named.qtKey;
    if (pcKeyName.size() >= 2 && pcKeyName[0] == 'F') {
        int number = 0;
        for (const char c : pcKeyName.substr(1)) {
            if (c < '0' || c > '9') return 0;
            number = number * 10 + (c - '0');
        }
        return number >= 1 && number <= functionKeys ? Qt::Key_F1 + number - 1 : 0;
    }
    if (pcKeyName.size() == 1 && pcKeyName[0] >= ' ' && pcKeyName[0] <= '~')
        return std::toupper(static_cast<unsigned char>(pcKeyName[0]));
    return 0;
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
