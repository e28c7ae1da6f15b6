// The LCD panel's own native window. It carries the OpenGL surface and hands
// its exposure and size changes to the main window, which owns the context.
#pragma once

#include <QWindow>

#include <functional>

class LcdWindow : public QWindow {
public:
    LcdWindow();

    std::function<void()> onExpose; // the form's paint handler
    std::function<void()> onResize; // the form's resize handler

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
