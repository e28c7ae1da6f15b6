// The OpenGL side of the LCD panel: the rendering context on the panel's
// window and the texture the frame is loaded into. The panel creates them,
// presents frames with them, each frame pixel a square of whole device
// pixels, and releases them while their context still exists.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSurfaceFormat>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "lcd/lcd.h"

class LcdWindow;
class QOpenGLContext;
class QOpenGLTexture;

class LcdPanel : public QObject {
    Q_OBJECT

public:
    using Frame = std::span<const ColourIndex, frameBytes>;

    // How the set-up ended. Without a context, or with one that could not be
    // made current, the panel presents nothing and stays black.
    enum class Setup { Ready, NoContext, NotCurrent };

    // Makes the set-up fail at the given step, for the tests of the messages
    // that report it; the window system offers no way to cause either.
    enum class Fault { None, CreateContext, MakeCurrent };

    // Sets the pixel format on the window, which must not have its native
    // surface yet.
    explicit LcdPanel(LcdWindow& window);
    ~LcdPanel() override;

    // A double-buffered RGB format of 8 bits a channel with a depth buffer;
    // the depth buffer is cleared with every frame and never tested.
    static QSurfaceFormat pixelFormat();

    // Creates the context on the window (and the window's native surface if
    // need be), makes it current, clears to black and sets the projection.
    Setup setUp(Fault fault = Fault::None);
    bool isReady() const { return ready; }
    QOpenGLContext* context() const { return renderContext.get(); }

    // The panel's context current on its window; false when it cannot be.
    bool makeCurrent();

    // Viewport and projection for the window's current size and device
    // pixel ratio.
    void setProjection();

    // Logical pixels a side of one frame pixel: the window's zoom. The panel
    // window is then zoom times the panel's size.
    void setZoom(int zoom);
    int zoom() const { return lcdZoom; }

    // Draws the frame into the back buffer; what the panel shows changes at
    // the next swap.
    void render(Frame frame);
    void render(const ColourIndex* frame) { render(Frame(frame, frameBytes)); }
    void swapBuffers();
    // render, then swapBuffers: the frame becomes visible.
    void present(Frame frame);
    // A frame as the core and the front panel hand it out: frameBytes indices.
    void present(const ColourIndex* frame) { present(Frame(frame, frameBytes)); }

    // Deletes the context, and with it the texture.
    void release();

private:
    void releaseResources(QOpenGLContext& context);
    void drawFrame(Frame frame);

    QPointer<LcdWindow> window;
    std::unique_ptr<QOpenGLContext> renderContext;
    std::unique_ptr<QOpenGLTexture> frameTexture;
    bool ready = false;
    int lcdZoom = 1;
    QSize deviceSize;   // the window's size in device pixels, as the projection was set
    qreal deviceRatio = 1; // device pixels a logical pixel, as the projection was set

    // The frame as an RGBA image, rebuilt every frame.
    std::array<uint32_t, frameBytes> frameImage{};
};
