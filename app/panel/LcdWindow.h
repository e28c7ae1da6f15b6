// The LCD panel's own native window: the surface the panel's OpenGL context
// draws on. It only reports what happens to it; LcdPanel does the drawing.
#pragma once

#include <QWindow>

class LcdWindow : public QWindow {
    Q_OBJECT

public:
    LcdWindow();

signals:
    // Shown or uncovered: the window system kept no copy of its contents.
    void exposed();
    void resized();
    // The native surface is about to go: whatever was made on it goes first.
    void surfaceAboutToBeDestroyed();

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
};
