#include "InputRouter.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QShortcut>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdint>

#include "screens/screens.h"

namespace {

// One notch of a mouse wheel, in eighths of a degree.
constexpr int wheelDetent = 120;

struct KeyBinding {
    Qt::Key pcKey;
    uint8_t key;
};

// Window shortcuts: a focused text control, the log, overrides those for the
// keys it types or edits with, so typing there delivers nothing.
constexpr KeyBinding keyBindings[] = {
    {Qt::Key_F1, KeyF1},      {Qt::Key_F2, KeyF2},     {Qt::Key_Return, KeyPush},
    {Qt::Key_Enter, KeyPush}, {Qt::Key_Up, KeyUp},     {Qt::Key_Right, KeyUp},
    {Qt::Key_Plus, KeyUp},    {Qt::Key_Equal, KeyUp},  {Qt::Key_Down, KeyDown},
    {Qt::Key_Left, KeyDown},  {Qt::Key_Minus, KeyDown},
};

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
           key == Qt::Key_Down;
}

} // namespace

InputRouter::InputRouter(QWidget& target, QList<QWidget*> faceParts)
    : window(target), face(std::move(faceParts))
{
    for (const KeyBinding& binding : keyBindings) {
        auto* shortcut = new QShortcut(QKeySequence(binding.pcKey), &window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        const uint8_t key = binding.key;
        connect(shortcut, &QShortcut::activated, this, [key] { deliverKey(key); });
    }
    window.installEventFilter(this);
}

void InputRouter::keepArrowKeys(QAbstractSlider& slider)
{
    sliders << &slider;
    slider.installEventFilter(this);
}

bool InputRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && sliders.contains(watched) &&
        isArrowKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept(); // the slider moves instead
        return true;
    }
    if (event->type() == QEvent::Wheel && watched == &window)
        return turnRotary(*static_cast<QWheelEvent*>(event));
    return false;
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
    for (; wheelRemainder >= wheelDetent; wheelRemainder -= wheelDetent) deliverKey(KeyUp);
    for (; wheelRemainder <= -wheelDetent; wheelRemainder += wheelDetent) deliverKey(KeyDown);
    event.accept();
    return true;
}
