#include "LcdPanel.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLTexture>
#include <QRect>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>

#include "LcdWindow.h"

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
        const uint32_t v = ::palette[i];
        if (v == 0) continue;
        const uint8_t rgba[4] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 0xFF};
        std::memcpy(&texels[i], rgba, sizeof rgba);
    }
    return texels;
}

const std::array<uint32_t, 256> texelOf = makeTexels();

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

// The viewport is the panel and one unit of the projection is one pixel,
// counted from the panel's bottom-left corner, so the frame's image can be
// placed pixel for pixel (see drawFrame).
void LcdPanel::setProjection()
{
    if (!makeCurrent()) return;
    viewSize = window->size();
    const int w = viewSize.width();
    const int h = viewSize.height();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, w, 0, h);
    glMatrixMode(GL_MODELVIEW);
}

void LcdPanel::render(Frame frame)
{
    if (!makeCurrent()) return;
    QOpenGLFramebufferObject* const target = scaledTarget();
    if (target) target->bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawFrame(frame);
    if (target) blitScaled(*target);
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

// The frame as one textured rectangle. Frame-buffer pixel (x, y) lands on
// panel column x, row y + 1 counted from the top: the rectangle covers
// columns 0..159 and, counted from the bottom, rows H - 129 .. H - 2 of a
// panel H rows high (0..127 for H = 129), so the top row and the right three
// columns stay black. Texels are sampled unfiltered and the rectangle's
// edges lie on pixel edges, so every pixel centre falls on the centre of
// exactly one texel: (x + 0.5) / 256 across, (y + 0.5) / 128 down. Texels
// of unlit indices carry alpha 0 and the alpha test drops them: an unlit
// pixel is not drawn at all, and the black clear colour shows.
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
    const GLint top = viewSize.height() - 1; // panel row 0 stays black
    const GLint bottom = top - lcdHeight;
    const GLfloat right = GLfloat(lcdWidth) / textureWidth; // 0.625, exact
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(0, top);
    glTexCoord2f(0, 1);
    glVertex2i(0, bottom);
    glTexCoord2f(right, 1);
    glVertex2i(lcdWidth, bottom);
    glTexCoord2f(right, 0);
    glVertex2i(lcdWidth, top);
    glEnd();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// On a display with more than one device pixel per logical pixel the frame
// is drawn at panel size into an off-screen target and scaled up without
// filtering, so each frame-buffer pixel fills one logical pixel. Null (and
// the frame drawn unscaled into the window) at one device pixel per pixel,
// and where the context has no framebuffer objects or cannot blit them.
QOpenGLFramebufferObject* LcdPanel::scaledTarget()
{
    if (window->devicePixelRatio() == 1.0 || scaledUnavailable) return nullptr;
    if (scaled && scaled->size() != viewSize) scaled.reset();
    if (!scaled) {
        if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects() ||
            !QOpenGLFramebufferObject::hasOpenGLFramebufferBlit()) {
            scaledUnavailable = true;
            return nullptr;
        }
        scaled = std::make_unique<QOpenGLFramebufferObject>(viewSize,
                                                            QOpenGLFramebufferObject::Depth);
        if (!scaled->isValid()) {
            scaled.reset();
            QOpenGLFramebufferObject::bindDefault();
            scaledUnavailable = true;
            return nullptr;
        }
    }
    return scaled.get();
}

// Copies the panel-sized frame into the window's back buffer, each pixel
// repeated over the device pixels of its logical pixel.
void LcdPanel::blitScaled(QOpenGLFramebufferObject& target)
{
    const qreal ratio = window->devicePixelRatio();
    const QRect source(QPoint(0, 0), viewSize);
    const QRect device(0, 0, qRound(viewSize.width() * ratio), qRound(viewSize.height() * ratio));
    QOpenGLFramebufferObject::bindDefault();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); // a rounded-down edge stays black
    QOpenGLFramebufferObject::blitFramebuffer(nullptr, device, &target, source,
                                              GL_COLOR_BUFFER_BIT, GL_NEAREST, 0, 0,
                                              QOpenGLFramebufferObject::RestoreFramebufferBindingToDefault);
}

void LcdPanel::release()
{
    ready = false;
    renderContext.reset(); // its aboutToBeDestroyed releases the texture and the target
}

// The texture and the off-screen target are names in this context; deleting
// them needs it current on a surface that still exists. The window reports
// its surface's end before the surface goes, and that releases the context
// (see the constructor), so the surface is still there.
void LcdPanel::releaseResources(QOpenGLContext& context)
{
    if (!frameTexture && !scaled) return;
    if (window && window->handle()) context.makeCurrent(window);
    frameTexture.reset();
    scaled.reset();
}
