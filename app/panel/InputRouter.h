// The PC's keyboard and mouse wheel as the instrument's keys. The keys act
// whatever control of the window has the focus, except a field being typed
// into; the wheel over the face turns the rotary control.
#pragma once

#include <QList>
#include <QObject>

#include <cstdint>

#include "frontpanel/keys.h"

class InstrumentPanel;
class QKeyEvent;
class QWheelEvent;
class QWidget;

// One instrument key and the ways to press it, as Help > Keys and the README
// show them. The keyboard column names the PC keys comma-separated; "Enter"
// is either Enter key.
struct KeyUse {
    uint8_t key;
    const char* instrumentKey;
    const char* mouse;
    const char* keyboard;
};

inline constexpr KeyUse keyUses[] = {
    {frontpanel::KeyF1, "F1 (left soft key)", "the F1 cap", "F1"},
    {frontpanel::KeyF2, "F2 (right soft key)", "the F2 cap", "F2"},
    {frontpanel::KeyPush, "push button", "the centre knob", "Enter"},
    {frontpanel::KeyUp, "rotary control clockwise", "\"+\" button, wheel up over the face", "Up, Right, +, ="},
    {frontpanel::KeyDown, "rotary control anticlockwise", "\"-\" button, wheel down over the face",
     "Down, Left, -"},
};

class InputRouter : public QObject {
    Q_OBJECT

public:
    // window: where the keys act and where wheel events not taken by a
    // control arrive; face: the controls over which the wheel turns the
    // rotary control, all inside window. The router watches the whole
    // application's key presses and keeps to those aimed at window.
    InputRouter(QWidget& window, QList<QWidget*> face, InstrumentPanel& instrument);

    // The instrument key a PC key press stands for, KeyNone for any other
    // key or for a combination with Ctrl, Alt or Meta.
    static uint8_t instrumentKey(const QKeyEvent& event);

    // Whether a focused widget takes the keys for itself: a field that text
    // is typed into, or the menu bar while it is worked from the keyboard.
    static bool keepsKeys(const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InstrumentPanel& instrument;
    bool routeKey(QObject* receiver, const QKeyEvent& event);
    bool turnRotary(QWheelEvent& event);

    QWidget& window;
    QList<QWidget*> face;
    int wheelRemainder = 0; // eighths of a degree not yet a whole detent
};
