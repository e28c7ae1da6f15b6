// Exact values by hand: Instrument > Set Altitude and VSI... (Ctrl+L) types
// both sliders' values, and Page Up / Page Down move the altitude by 100,
// with Shift by 1,000, in the unit the instrument shows. A drag of the
// altitude slider jumps hundreds of units a pixel and its arrow keys move
// one, so a test altitude or a climb of a few hundred feet is otherwise out
// of reach.
//
// The keys act whatever control of the window has the focus, as the
// instrument's keys do; none of them is one of the instrument's.
#pragma once

#include "Feature.h"
#include "frontpanel/keys.h"

class FeatureHost;
class InstrumentPanel;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QWidget;
class TypedNumberBox;

class ExactValues : public Feature {
    Q_OBJECT

public:
    explicit ExactValues(FeatureHost& host);

    // Sets both sliders as typed values do: limited to their ranges.
    void setValues(int altitude, int vsiFpm);
    // Moves the altitude slider by steps of the shown unit.
    void stepAltitude(int units);

    // The dialog, created on first use; it stays open until closed and does
    // not hold the instrument.
    QDialog& dialog();

    static constexpr int smallStep = frontpanel::altitudeSmallStep;
    static constexpr int largeStep = frontpanel::altitudeLargeStep;

    QAction* SetValues1 = nullptr;

signals:
    // A value was typed or stepped: it replaces any feed's, a replay's too.
    void valuesSet();

private:
    void openDialog();
    bool applyDialog();

    InstrumentPanel& instrument;
    QWidget& window;
    QDialog* valuesDialog = nullptr;
    TypedNumberBox* altitudeBox = nullptr;
    TypedNumberBox* vsiBox = nullptr;
    QLabel* altitudeLabel = nullptr;
    QLabel* refusal = nullptr;
};
