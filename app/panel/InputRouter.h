// The PC's keyboard and mouse wheel as the instrument's keys. The keys act
// whatever control of the window has the focus, except a field being typed
// into; the wheel over the face turns the rotary control.
#pragma once

#include <QList>
#include <QObject>

#include <cstdint>
#include <string>
#include <string_view>

#include "frontpanel/keys.h"

class InstrumentPanel;
class QKeyEvent;
class QWheelEvent;
class QWidget;

class InputRouter : public QObject {
    Q_OBJECT

public:
    // window: where the keys act and where wheel events not taken by a
    // control arrive; face: the controls over which the wheel turns the
    // rotary control, all inside window. The router watches the whole
    // application's key presses and keeps to those aimed at window.
    InputRouter(QWidget& window, QList<QWidget*> face, InstrumentPanel& instrument);

    // The instrument key a PC key press stands for (frontpanel/keys.h),
    // KeyNone for any other key or for a combination with Ctrl, Alt or Meta.
    static uint8_t instrumentKey(const QKeyEvent& event);

    // The toolkit's keys by the names of the front panel's keyboard table
    // (a browser's KeyboardEvent.key): a press's name, empty for a key the
    // table could not name, and the key of a name, 0 for none.
    static std::string pcKeyName(const QKeyEvent& event);
    static int qtKey(std::string_view pcKeyName);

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
