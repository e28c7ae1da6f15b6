// A transparent rectangle over part of the face picture that reports clicks:
// it paints nothing, so the picture underneath shows through.
#pragma once

#include <QWidget>

class ClickArea : public QWidget {
    Q_OBJECT

public:
    explicit ClickArea(QWidget* parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
};
