#include "LcdWindow.h"

#include <QPlatformSurfaceEvent>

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
    if (isExposed()) emit exposed();
}

void LcdWindow::resizeEvent(QResizeEvent*)
{
    emit resized();
}

// The window container destroys the native surface before it deletes this
// window, so the surface event is the last moment a context can still be made
// current on it.
bool LcdWindow::event(QEvent* event)
{
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        emit surfaceAboutToBeDestroyed();
    return QWindow::event(event);
}
