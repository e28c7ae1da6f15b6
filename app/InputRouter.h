// The PC's keyboard and mouse wheel as the instrument's keys. The keys act
// wherever the focus is in the window, except where the focused control
// needs them itself; the wheel over the face turns the rotary control.
#pragma once

#include <QList>
#include <QObject>

class QAbstractSlider;
class QWheelEvent;
class QWidget;

class InputRouter : public QObject {
    Q_OBJECT

public:
    // window: where the keys act and where wheel events not taken by a
    // control arrive; face: the controls over which the wheel turns the
    // rotary control, all inside window.
    InputRouter(QWidget& window, QList<QWidget*> face);

    // A focused slider keeps its arrow keys: they move it instead of turning
    // the rotary control.
    void keepArrowKeys(QAbstractSlider& slider);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool turnRotary(QWheelEvent& event);

    QWidget& window;
    QList<QWidget*> face;
    QList<QObject*> sliders;
    int wheelRemainder = 0; // eighths of a degree not yet a whole detent
};
