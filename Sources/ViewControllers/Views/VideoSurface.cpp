/*
 * Creates its OpenGL context on the first draw or grab that finds a platform window, and keeps it
 * for later frames. Expose events, update requests and direct calls meet in render(), which gets
 * the context through makeContextCurrent(), paints and swaps. grab() goes through the same step,
 * but reads the picture back before the swap, or paints into an offscreen framebuffer when the
 * window is not exposed.
 */
#include "VideoSurface.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

VideoSurface::VideoSurface(std::function<void()> prepare, std::function<void(const QSize &)> paint)
    : _prepare(std::move(prepare))
    , _paint(std::move(paint))
{
    setSurfaceType(QWindow::OpenGLSurface);
    QSurfaceFormat surface = QSurfaceFormat::defaultFormat();
    surface.setRenderableType(QSurfaceFormat::OpenGL);
    surface.setProfile(QSurfaceFormat::CompatibilityProfile);
    // Both views swap on the main thread, one after the other: waiting for the display's refresh
    // in each would halve the rate. The render timer paces the frames.
    surface.setSwapInterval(0);
    // Must precede the creation of the platform window, which takes its format from here; the
    // context later asks for the same one.
    setFormat(surface);
    setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
}

VideoSurface::~VideoSurface()
{
    delete _context;
}

QSize VideoSurface::pixelSize() const
{
    return size() * devicePixelRatio();
}

bool VideoSurface::makeContextCurrent()
{
    if (!handle())
        return false;
    if (!_context) {
        _context = new QOpenGLContext;
        _context->setFormat(requestedFormat());
        if (!_context->create()) {
            delete _context;
            // Back to null, so that the next call tries again instead of using a deleted context.
            _context = nullptr;
            return false;
        }
    }
    if (!_context->makeCurrent(this))
        return false;
    if (!_prepared) {
        _prepared = true;
        _prepare();
    }
    return true;
}

bool VideoSurface::makeCurrent()
{
    return _context && handle() && _context->makeCurrent(this);
}

void VideoSurface::doneCurrent()
{
    if (_context)
        _context->doneCurrent();
}

void VideoSurface::render()
{
    if (!isExposed() || !makeContextCurrent())
        return;
    _paint(pixelSize());
    _context->swapBuffers(this);
}

QImage VideoSurface::grab()
{
    if (!makeContextCurrent())
        return QImage();
    const QSize pixels = pixelSize();
    if (pixels.isEmpty())
        return QImage();
    if (isExposed()) {
        // The back buffer just before the swap holds the very frame that goes to the screen.
        _paint(pixels);
        QImage frame(pixels, QImage::Format_RGBA8888);
        QOpenGLFunctions *gl = _context->functions();
        // QImage rows start on 4-byte bounds. An alignment of 8 left by _paint would pad a 3-pixel
        // row from 12 to 16 bytes and shift the rows after it.
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
        _context->swapBuffers(this);
        // OpenGL counts rows from the bottom.
        return frame.mirrored().convertToFormat(QImage::Format_RGB32);
    }
    QOpenGLFramebufferObject offscreen(pixels);
    offscreen.bind();
    _paint(pixels);
    offscreen.release();
    // toImage() already puts the top row first, so there is no mirrored() here.
    return offscreen.toImage().convertToFormat(QImage::Format_RGB32);
}

void VideoSurface::exposeEvent(QExposeEvent *)
{
    render();
}

void VideoSurface::resizeEvent(QResizeEvent *)
{
    // Leaves the drawing to the UpdateRequest that event() turns into a render(), so a burst of
    // resizes can share one frame.
    requestUpdate();
}

bool VideoSurface::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        render();
        return true;
    }
    return QWindow::event(event);
}
