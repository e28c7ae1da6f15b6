// The window's one way into the instrument's key slot. A click on a key cap
// or a rotary button, a PC key and a wheel detent all arrive through
// pressInstrumentKey, so whoever listens (the session recorder) sees every
// press in the order it came, the ones the slot dropped as well: a script
// that replays them drops the same ones.
#pragma once

#include <QObject>

#include <cstdint>

class InstrumentKeys : public QObject {
    Q_OBJECT

public:
    // One for the application; the instrument has one key slot.
    static InstrumentKeys& instance();

signals:
    // After each press: key is the instrument key, taken false when a key
    // was still pending and this one was dropped.
    void pressed(uint8_t key, bool taken);

private:
    InstrumentKeys() = default;
};

// Delivers key as deliverKey does and reports it; false when it was dropped.
bool pressInstrumentKey(uint8_t key);
