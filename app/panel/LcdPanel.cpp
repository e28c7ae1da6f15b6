#include "LcdPanel.h"

#include <QOpenGLContext>
#include <QOpenGLTexture>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "LcdWindow.h"
#include "frontpanel/front_panel.h"

namespace {

// The panel's texture: the frame's 160 x 128 pixels in the corner of a
// 256 x 128 one, a size every OpenGL version takes.
constexpr int textureWidth = 256;
constexpr int textureHeight = 128;

constexpr int channelBits = 8;
constexpr int depthBits = 24;

// Texel of each colour index as it lies in memory, red, green, blue, alpha:
// the palette colour with alpha 255, or all 0 for an unlit index, which the
// alpha test then keeps from being drawn at all.
std::array<uint32_t, 256> makeTexels()
{
    std::array<uint32_t, 256> texels{};
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint32_t v = frontpanel::frameColour(ColourIndex(i));
        if (v == 0) continue;
        const uint8_t rgba[4] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 0xFF};
        std::memcpy(&texels[i], rgba, sizeof rgba);
    }
    return texels;
}

const std::array<uint32_t, 256> texelOf = makeTexels();

// A device pixel ratio times a zoom that is meant to be whole (2 x 1.5) may
// come out a hair below it in floating point.
constexpr double wholeTolerance = 1e-6;

// Where the frame's image lies in the panel's window: its top-left corner in
// device pixels from the window's top-left corner, and the device pixels a
// side of each frame pixel.
struct ImagePlacement {
    int left, top, pixel;
};

// When zoom times ratio is whole, frame pixel (x, y) covers exactly panel
// column x, row y + 1 of the zoomed panel, as at one device pixel per pixel.
// When it is not (a ratio of 1.5 at zoom 1), nearest-pixel scaling would
// make some frame pixels one device pixel wider than their neighbours and
// distort every digit and line; instead each covers the largest whole
// number of device pixels that keeps the image within those panel rows and
// columns, and the image is centred there.
ImagePlacement placeImage(int zoom, qreal ratio)
{
    const double scale = zoom * ratio; // device pixels a side of a frame pixel, ideally
    const int pixel = std::max(1, int(std::floor(scale + wholeTolerance)));
    const double spareWidth = lcdWidth * (scale - pixel);
    const double spareHeight = lcdHeight * (scale - pixel);
    return {int(std::floor(spareWidth / 2 + wholeTolerance)),
            int(std::floor(scale + spareHeight / 2 + wholeTolerance)), pixel};
}

} // namespace

LcdPanel::LcdPanel(LcdWindow& surface) : window(&surface)
{
    surface.setFormat(pixelFormat());
    connect(&surface, &LcdWindow::surfaceAboutToBeDestroyed, this, &LcdPanel::release);
}

LcdPanel::~LcdPanel()
{
    release();
}

QSurfaceFormat LcdPanel::pixelFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(channelBits);
    format.setGreenBufferSize(channelBits);
    format.setBlueBufferSize(channelBits);
    format.setDepthBufferSize(depthBits);
    return format;
}

LcdPanel::Setup LcdPanel::setUp(Fault fault)
{
    if (!window) return Setup::NoContext;
    if (!window->handle()) window->create();

    renderContext = std::make_unique<QOpenGLContext>();
    renderContext->setFormat(window->requestedFormat());
    // Direct: the context must still exist, and be made current, while the
    // names made in it are deleted.
    QOpenGLContext* const context = renderContext.get();
    connect(
        context, &QOpenGLContext::aboutToBeDestroyed, this,
        [this, context] { releaseResources(*context); }, Qt::DirectConnection);
    if (fault == Fault::CreateContext || !renderContext->create()) {
        renderContext.reset();
        return Setup::NoContext;
    }
    ready = fault != Fault::MakeCurrent && renderContext->makeCurrent(window);
    if (!ready) return Setup::NotCurrent;

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The window's first resize may have come before the context was current.
    setProjection();
    return Setup::Ready;
}

bool LcdPanel::makeCurrent()
{
    if (!ready || !window) return false;
    if (QOpenGLContext::currentContext() != renderContext.get())
        return renderContext->makeCurrent(window);
    return true;
}

// The viewport is the whole window and one unit of the projection is one
// device pixel, counted from the window's bottom-left corner, so the frame's
// image can be placed on whole device pixels (see drawFrame). The window's
// native size is its logical size times the ratio, rounded as QSize does.
void LcdPanel::setProjection()
{
    if (!makeCurrent()) return;
    deviceRatio = window->devicePixelRatio();
    deviceSize = window->size() * deviceRatio;
    const int w = deviceSize.width();
    const int h = deviceSize.height();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, w, 0, h);
    glMatrixMode(GL_MODELVIEW);
}

void LcdPanel::setZoom(int zoom)
{
    lcdZoom = std::max(1, zoom);
}

void LcdPanel::render(Frame frame)
{
    if (!makeCurrent()) return;
    // The window may have moved to a screen of another ratio since the
    // projection was set.
    if (window->devicePixelRatio() != deviceRatio) setProjection();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawFrame(frame);
    glFlush();
}

void LcdPanel::swapBuffers()
{
    // Swapping a window that is not on screen is undefined in Qt; such a
    // frame would not be seen anyway.
    if (ready && window && window->isExposed()) renderContext->swapBuffers(window);
}

void LcdPanel::present(Frame frame)
{
    render(frame);
    swapBuffers();
}

// The frame as one textured rectangle. At one device pixel per pixel and
// zoom 1, frame-buffer pixel (x, y) lands on panel column x, row y + 1
// counted from the top: the rectangle covers columns 0..159 and, counted
// from the bottom, rows H - 129 .. H - 2 of a panel H rows high (0..127 for
// H = 129), so the top row and the right three columns stay black; zoomed or
// scaled, each frame pixel covers a square of whole device pixels placed by
// placeImage. Texels are sampled unfiltered and the rectangle's edges lie on
// device-pixel edges, each texel spanning `pixel` of them, so every device
// pixel's centre falls inside exactly one texel: ((i + 0.5) / pixel) / 256
// across for device column i of the image. Texels of unlit indices carry
// alpha 0 and the alpha test drops them: an unlit pixel is not drawn at
// all, and the black clear colour shows.
void LcdPanel::drawFrame(Frame frame)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    uint32_t anyLit = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint32_t texel = texelOf[frame[i]];
        frameImage[i] = texel;
        anyLit |= texel;
    }
    // Nothing lit: every texel would be dropped by the alpha test.
    if (anyLit == 0) return;

    if (!frameTexture) {
        frameTexture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        frameTexture->setFormat(QOpenGLTexture::RGBA8_UNorm);
        frameTexture->setSize(textureWidth, textureHeight);
        frameTexture->setMipLevels(1);
        frameTexture->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
        frameTexture->setWrapMode(QOpenGLTexture::ClampToEdge);
        frameTexture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
    }
    if (!frameTexture->isStorageAllocated()) return;
    // QOpenGLTexture owns the name and its storage; the frame goes in with
    // the plain calls, since its own upload would query and restore the
    // texture binding around every frame. Rows of 640 bytes: the default
    // unpack alignment of 4 holds.
    glBindTexture(GL_TEXTURE_2D, frameTexture->textureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, lcdWidth, lcdHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    frameImage.data());

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_ALPHA_TEST);
    const ImagePlacement image = placeImage(lcdZoom, deviceRatio);
    const GLint left = image.left;
    const GLint right = left + lcdWidth * image.pixel;
    const GLint top = deviceSize.height() - image.top;
    const GLint bottom = top - lcdHeight * image.pixel;
    const GLfloat textureRight = GLfloat(lcdWidth) / textureWidth; // 0.625, exact
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(left, top);
    glTexCoord2f(0, 1);
    glVertex2i(left, bottom);
    glTexCoord2f(textureRight, 1);
    glVertex2i(right, bottom);
    glTexCoord2f(textureRight, 0);
    glVertex2i(right, top);
    glEnd();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void LcdPanel::release()
{
    ready = false;
    renderContext.reset(); // its aboutToBeDestroyed releases the texture
}

// The texture is a name in this context; deleting it needs the context
// current on a surface that still exists. The window reports
// its surface's end before the surface goes, and that releases the context
// (see the constructor), so the surface is still there.
void LcdPanel::releaseResources(QOpenGLContext& context)
{
    if (!frameTexture) return;
    if (window && window->handle()) context.makeCurrent(window);
    frameTexture.reset();
}
