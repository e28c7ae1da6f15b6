#include "LcdWindow.h"

LcdWindow::LcdWindow()
{
    setSurfaceType(QSurface::OpenGLSurface);
    // The panel only shows; clicks, the wheel and the keyboard belong to the
    // face picture and the window underneath, so it never takes the focus
    // and lets pointer input fall through to the face.
    setFlags(flags() | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
}

void LcdWindow::exposeEvent(QExposeEvent*)
{
    if (isExposed() && onExpose) onExpose();
}

void LcdWindow::resizeEvent(QResizeEvent*)
{
    if (onResize) onResize();
}
