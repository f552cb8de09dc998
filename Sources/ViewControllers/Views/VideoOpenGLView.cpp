#include "VideoOpenGLView.h"

#include "MainThreadSteps.h"
#include "PictureColour.h"
#include "ResourceLoader.h"
#include "VideoSurface.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QSizeF>
#include <QVBoxLayout>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

Q_LOGGING_CATEGORY(lcVideoView, "tandem.videoview")

constexpr int kRenderIntervalMs = 10;
// 23/256 in every colour.
constexpr float kGrey = 0.08984375f;
// The overview's share of the view's width (or height, for a tall picture) and its margin.
constexpr double kOverviewShare = 0.25;
constexpr double kOverviewMargin = 8;

#ifndef GL_CLAMP_TO_EDGE
constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;
#endif
#ifndef GL_TEXTURE0
constexpr GLenum GL_TEXTURE0 = 0x84C0;
#endif

void setPlaneParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

const char *glText(GLenum name)
{
    const GLubyte *text = glGetString(name);
    return text ? reinterpret_cast<const char *>(text) : "";
}

void clearToGrey()
{
    glClearColor(kGrey, kGrey, kGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void drawQuad(double left, double top, double right, double bottom)
{
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(left, top);
    glTexCoord2d(1, 0);
    glVertex2d(right, top);
    glTexCoord2d(1, 1);
    glVertex2d(right, bottom);
    glTexCoord2d(0, 1);
    glVertex2d(left, bottom);
    glEnd();
}

}  // namespace

VideoOpenGLView::VideoOpenGLView(QWidget *parent)
    : QWidget(parent)
    , _mainThread(new MainThreadSteps(this))
    , _surface(new VideoSurface([this] { prepareOpenGL(); }, [this](const QSize &size) { drawRect(size); }))
{
    // The container owns the surface. Neither takes the focus: keys stay with the window.
    QWidget *container = QWidget::createWindowContainer(_surface, this);
    container->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);

    renderTimer.setTimerType(Qt::PreciseTimer);
    renderTimer.setInterval(kRenderIntervalMs);
    connect(&renderTimer, &QTimer::timeout, this, &VideoOpenGLView::timerFired);
}

VideoOpenGLView::~VideoOpenGLView()
{
    renderTimer.stop();
    releaseGL();
}

void VideoOpenGLView::loadLogo(bool)
{
    loadResources();
    QImage logo(QStringLiteral(":/images/logo_main_front.png"));
    if (logo.isNull())
        qCWarning(lcVideoView) << "logo_main_front.png not found; the idle view stays grey";
    std::lock_guard<std::mutex> lock(_lock);
    _bitmapLogo = logo.isNull() ? QImage() : logo.convertToFormat(QImage::Format_RGB888);
    _logoUploaded = false;
}

void VideoOpenGLView::syncRenderTimerOnMainThread()
{
    _mainThread->run([this] { syncRenderTimer(); });
}

void VideoOpenGLView::enableDisplay()
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        // Already on: a picture waiting is drawn as it would have been.
        if (bDisplay)
            return;
        // Off, the view holds nothing: disableDisplay and drawVideo gave every picture back.
        bDisplay = true;
    }
    syncRenderTimerOnMainThread();
}

void VideoOpenGLView::disableDisplay()
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        bDisplay = false;
        // Given back while their recording is still open: the decoder frees a part's ring only
        // once no record of it is claimed.
        giveBackPendingLocked();
    }
    syncRenderTimerOnMainThread();
}

void VideoOpenGLView::giveBackPendingLocked()
{
    for (_DEC_INFO *info : _arrayVideoInfo)
        info->giveBack();
    _arrayVideoInfo.clear();
}

void VideoOpenGLView::syncRenderTimer()
{
    bool on;
    {
        std::lock_guard<std::mutex> lock(_lock);
        on = bDisplay;
    }
    // A queued call may arrive after the state changed again; it follows the state, not the call.
    if (on) {
        if (!renderTimer.isActive())
            renderTimer.start();
    } else {
        renderTimer.stop();
        redraw();
    }
}

void VideoOpenGLView::drawVideo(_DEC_INFO *info)
{
    std::lock_guard<std::mutex> lock(_lock);
    if (!info)
        return;
    // Off (a recording of a trip without this channel), the picture goes back unshown: a claim
    // kept would keep its part's decoders open for the rest of the trip.
    if (!bDisplay) {
        info->giveBack();
        return;
    }
    // Only the newest picture waits for a redraw. The ones it replaces go back to their decoder
    // at once, so a view that does not paint (hidden, minimised, covered by full screen) never
    // holds up playback.
    giveBackPendingLocked();
    // The picture on screen again (paused, the same head is lent every 50 ms): nothing to upload
    // or draw, unless the adjustment changed meanwhile.
    if (info->nSerial != 0 && info->nSerial == _shownSerial && _hasPicture
        && _drawnBright == pictureAdjust::brightness && _drawnContrast == pictureAdjust::contrast) {
        info->giveBack();
        return;
    }
    _arrayVideoInfo.assign(1, info);
}

void VideoOpenGLView::timerFired()
{
    bool pending;
    {
        std::lock_guard<std::mutex> lock(_lock);
        pending = !_arrayVideoInfo.empty();
    }
    if (pending)
        _surface->render();
}

void VideoOpenGLView::redraw()
{
    _surface->requestUpdate();
}

QImage VideoOpenGLView::grabFramebuffer()
{
    return _surface->grab();
}

void VideoOpenGLView::prepareOpenGL()
{
    if (!_versionLogged) {
        qCInfo(lcVideoView, "Version : %s", glText(GL_VERSION));
        qCInfo(lcVideoView, "Renderer : %s", glText(GL_RENDERER));
        qCInfo(lcVideoView, "Vendor : %s", glText(GL_VENDOR));
        qCInfo(lcVideoView, "GLSL Version  : %s", glText(GL_SHADING_LANGUAGE_VERSION));
        _versionLogged = true;
    }

    std::lock_guard<std::mutex> lock(_lock);
    // bDisplay is left as it is: the context is made when the view is first drawn, which may
    // happen while a recording plays.
    _decInfo = nullptr;
    glGenTextures(3, _textures);
    glGenTextures(1, &_logoTexture);
    for (int i = 0; i < 3; ++i) {
        _planeWidth[i] = _planeHeight[i] = 0;
        _planeFormat[i] = 0;
        glBindTexture(GL_TEXTURE_2D, _textures[i]);
        setPlaneParameters();
    }
    glBindTexture(GL_TEXTURE_2D, _logoTexture);
    setPlaneParameters();
    _logoUploaded = false;
    _hasPicture = false;
    _shownSerial = 0;
    glEnable(GL_TEXTURE_2D);
}

void VideoOpenGLView::releaseGL()
{
    if (!_textures[0] || !_surface->makeCurrent())
        return;
    glDeleteTextures(3, _textures);
    glDeleteTextures(1, &_logoTexture);
    _textures[0] = _textures[1] = _textures[2] = 0;
    _logoTexture = 0;
    _shaders.releaseAll();
    _surface->doneCurrent();
}

void VideoOpenGLView::drawRect(const QSize &size)
{
    std::lock_guard<std::mutex> lock(_lock);
    glViewport(0, 0, size.width(), size.height());
    _stZoomInfo.view_ratio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
    glEnable(GL_TEXTURE_2D);

    if (bDisplay) {
        for (_DEC_INFO *info : _arrayVideoInfo) {
            _decInfo = info;
            displayVideo(info, size);
            // Uploaded: the slot goes back to the decoder.
            info->giveBack();
        }
        if (_arrayVideoInfo.empty())
            displayVideo(nullptr, size);
        _arrayVideoInfo.clear();
        _decInfo = nullptr;
        // Until the first picture the logo stays.
        if (_hasPicture)
            return;
    }

    clearToGrey();
    applyFlip(0);
    drawLogoLocked(size);
    glFlush();
}

void VideoOpenGLView::drawLogoLocked(const QSize &size)
{
    if (_bitmapLogo.isNull())
        return;
    if (QOpenGLContext *glContext = QOpenGLContext::currentContext())
        glContext->functions()->glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _logoTexture);
    if (!_logoUploaded) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, int(_bitmapLogo.bytesPerLine()) / 3);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, _bitmapLogo.width(), _bitmapLogo.height(), 0, GL_RGB,
                     GL_UNSIGNED_BYTE, _bitmapLogo.constBits());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        _logoUploaded = true;
    }
    // The next picture is drawn whole, not from what the textures held before the logo.
    _hasPicture = false;
    _shownSerial = 0;
    // Adding a zero colour shows the texture unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glColor4f(0, 0, 0, 1);

    const double viewRatio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
    const double r = viewRatio / (double(_bitmapLogo.width()) / _bitmapLogo.height());
    const double x = r < 1 ? 1.0 : 1.0 / r;
    const double y = std::min(r, 1.0);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(-x, -y);
    glTexCoord2d(1, 0);
    glVertex2d(x, -y);
    glTexCoord2d(1, 1);
    glVertex2d(x, y);
    glTexCoord2d(0, 1);
    glVertex2d(-x, y);
    glEnd();
}

void VideoOpenGLView::displayVideo(_DEC_INFO *info, const QSize &size)
{
    if (info && info->nWidth > 0 && info->nHeight > 0 && info->data[0]
        && (info->nFormat == AV_PIX_FMT_YUV420P || info->nFormat == AV_PIX_FMT_NV12)) {
        _stZoomInfo.image_ratio = double(info->nWidth) / info->nHeight;
        // A picture already in the textures is not uploaded again.
        if (info->nSerial == 0 || info->nSerial != _shownSerial || !_hasPicture)
            uploadPlanes(info);
        _hasPicture = true;
        _shownSerial = info->nSerial;
        _pictureWidth = info->nWidth;
        _pictureHeight = info->nHeight;
        _pictureFormat = info->nFormat;
        _pictureColourSpace = info->nColorSpace;
        _pictureColourRange = info->nColorRange;
    }
    if (!_hasPicture)
        return;

    double left = 0, top = 0, right = 1, bottom = 1;
    calcZoomInfo(_stZoomInfo, left, top, right, bottom);
    _ratio_l = left;
    _ratio_t = top;
    _ratio_r = right;
    _ratio_b = bottom;
    clearToGrey();
    applyFlip(_flip);
    drawPicture(size, left, top, right, bottom);
    glFlush();
}

void VideoOpenGLView::drawPicture(const QSize &size, double left, double top, double right, double bottom)
{
    const int32_t bright = pictureAdjust::brightness;
    const int32_t contrast = pictureAdjust::contrast;
    const PictureColour colour = PictureColour::forPicture(_pictureColourSpace, _pictureColourRange, bright, contrast);
    _drawnBright = bright;
    _drawnContrast = contrast;
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    for (int i = 0; i < 3; ++i) {
        gl->glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, _textures[i]);
    }
    gl->glActiveTexture(GL_TEXTURE0);
    const QSize luma(_planeWidth[0], _planeHeight[0]);
    const QSize chroma(_planeWidth[1], _planeHeight[1]);
    const auto drawWith = [&](double l, double t, double r, double b) {
        const QSizeF pixels(std::abs(r - l) / 2 * size.width(), std::abs(b - t) / 2 * size.height());
        QOpenGLShaderProgram *program = _shaders.bind(luma, chroma, pixels);
        if (!program)
            return;
        gl->glUniformMatrix3fv(gl->glGetUniformLocation(program->programId(), "colour"), 1, GL_FALSE, colour.matrix);
        program->setUniformValue("offset", colour.offset[0], colour.offset[1], colour.offset[2]);
        program->setUniformValue("nv12", _pictureFormat == AV_PIX_FMT_NV12 ? 1.0f : 0.0f);
        program->setUniformValue("sizeY", float(luma.width()), float(luma.height()));
        program->setUniformValue("sizeC", float(chroma.width()), float(chroma.height()));
        drawQuad(l, t, r, b);
        program->release();
    };
    drawWith(left, top, right, bottom);
    if (_stZoomInfo.zoom > 1)
        drawOverview(size, drawWith);
}

void VideoOpenGLView::drawOverview(const QSize &size, const std::function<void(double, double, double, double)> &drawWith)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // In pixels, in the bottom-right corner of the screen whatever the flips.
    double width = size.width() * kOverviewShare;
    double height = width / _stZoomInfo.image_ratio;
    if (height > size.height() * kOverviewShare) {
        height = size.height() * kOverviewShare;
        width = height * _stZoomInfo.image_ratio;
    }
    const QRectF pixels(size.width() - kOverviewMargin - width, size.height() - kOverviewMargin - height, width, height);
    // The same flips as the detail apply to the overview, so it is placed through them.
    const QSizeF area(size);
    const QRectF box = QRectF(pictureZoom::toView(pixels.topLeft(), area, _flip),
                              pictureZoom::toView(pixels.bottomRight(), area, _flip))
                           .normalized();
    drawWith(box.left(), box.top(), box.right(), box.bottom());

    const QRectF part = pictureZoom::visiblePart(_stZoomInfo);
    const QRectF shown(box.left() + part.left() * box.width(), box.top() + part.top() * box.height(),
                       part.width() * box.width(), part.height() * box.height());
    const double px = 2.0 / size.width();
    const double py = 2.0 / size.height();
    const auto outline = [](const QRectF &rect) {
        glBegin(GL_LINE_LOOP);
        glVertex2d(rect.left(), rect.top());
        glVertex2d(rect.right(), rect.top());
        glVertex2d(rect.right(), rect.bottom());
        glVertex2d(rect.left(), rect.bottom());
        glEnd();
    };
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1);
    // A dark line and a light one around the overview stand out on any picture.
    glColor4f(0, 0, 0, 1);
    outline(box.adjusted(-2 * px, -2 * py, 2 * px, 2 * py));
    glColor4f(1, 1, 1, 1);
    outline(box.adjusted(-px, -py, px, py));
    glColor4f(232 / 255.0f, 87 / 255.0f, 47 / 255.0f, 1);
    outline(shown.adjusted(px / 2, py / 2, -px / 2, -py / 2));
    glEnable(GL_TEXTURE_2D);
}

void VideoOpenGLView::uploadPlanes(const _DEC_INFO *info)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    const bool nv12 = info->nFormat == AV_PIX_FMT_NV12;
    const int chromaWidth = (info->nWidth + 1) / 2;
    const int chromaHeight = (info->nHeight + 1) / 2;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int plane = 0; plane < (nv12 ? 2 : 3); ++plane) {
        const int width = plane == 0 ? info->nWidth : chromaWidth;
        const int height = plane == 0 ? info->nHeight : chromaHeight;
        const bool pairs = nv12 && plane == 1;
        const GLenum format = pairs ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
        const int texelBytes = pairs ? 2 : 1;
        if (!info->data[plane] || info->linesize[plane] < width * texelBytes)
            continue;
        gl->glActiveTexture(GL_TEXTURE0 + plane);
        glBindTexture(GL_TEXTURE_2D, _textures[plane]);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, info->linesize[plane] / texelBytes);
        // Same size and format: the storage is kept and only its content replaced.
        if (width == _planeWidth[plane] && height == _planeHeight[plane] && format == _planeFormat[plane]) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, info->data[plane]);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                         info->data[plane]);
            _planeWidth[plane] = width;
            _planeHeight[plane] = height;
            _planeFormat[plane] = format;
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glActiveTexture(GL_TEXTURE0);
}

void VideoOpenGLView::calcZoomInfo(_ZOOM_INFO &zoomInfo, double &left, double &top, double &right, double &bottom)
{
    pictureZoom::clamp(zoomInfo);
    const QRectF quad = pictureZoom::pictureQuad(zoomInfo);
    left = quad.left();
    top = quad.top();
    right = quad.right();
    bottom = quad.bottom();
}

void VideoOpenGLView::setFlip(int64_t bits)
{
    std::lock_guard<std::mutex> lock(_lock);
    _flip ^= bits;
    // The picture on screen turns at once, also while nothing new arrives.
    if (bDisplay)
        redraw();
}

void VideoOpenGLView::applyFlip(int64_t bits)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (bits & 1)
        glRotated(180, 0, 1, 0);
    // Picture rows come top row first; turning about the horizontal axis stands them upright.
    if (!(bits & 2))
        glRotated(180, 1, 0, 0);
}

void VideoOpenGLView::mousePressEvent(QMouseEvent *event)
{
    _clickCount = 1;
    if (event->button() == Qt::LeftButton) {
        std::lock_guard<std::mutex> lock(_lock);
        _dragFrom = event->localPos();
        _stZoomInfo.bDrag = _stZoomInfo.zoom > 1;
    }
    QWidget::mousePressEvent(event);
}

void VideoOpenGLView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class treats a double click as a press, which would count 1.
    QWidget::mouseDoubleClickEvent(event);
    _clickCount = 2;
}

void VideoOpenGLView::mouseMoveEvent(QMouseEvent *event)
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        if (!(event->buttons() & Qt::LeftButton) || !_stZoomInfo.bDrag)
            return QWidget::mouseMoveEvent(event);
        // A drag moves the picture with the pointer: pixels to view coordinates, through the flips.
        const QSizeF area(size());
        const QPointF delta = pictureZoom::toView(event->localPos(), area, _flip)
            - pictureZoom::toView(_dragFrom, area, _flip);
        _dragFrom = event->localPos();
        _stZoomInfo.view_ratio = area.height() > 0 ? area.width() / area.height() : 1.0;
        pictureZoom::pan(_stZoomInfo, delta);
    }
    if (isDisplayOn())
        redraw();
}

void VideoOpenGLView::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return QWidget::wheelEvent(event);
    {
        std::lock_guard<std::mutex> lock(_lock);
        const QSizeF area(size());
        _stZoomInfo.view_ratio = area.height() > 0 ? area.width() / area.height() : 1.0;
        const double factor = _stZoomInfo.zoom * std::pow(pictureZoom::kWheelStep, steps);
        pictureZoom::zoomAt(_stZoomInfo, factor, pictureZoom::toView(event->position(), area, _flip));
    }
    event->accept();
    if (isDisplayOn())
        redraw();
}

void VideoOpenGLView::mouseReleaseEvent(QMouseEvent *event)
{
    mouseUp(_clickCount, event->localPos());
    {
        std::lock_guard<std::mutex> lock(_lock);
        _stZoomInfo.bDrag = 0;
    }
    QWidget::mouseReleaseEvent(event);
}

void VideoOpenGLView::mouseUp(int64_t clickCount, QPointF at)
{
    qCInfo(lcVideoView, "mouseUp - %lld", static_cast<long long>(clickCount));
    if (clickCount != 2)
        return;
    std::lock_guard<std::mutex> lock(_lock);
    const QSizeF area(size());
    if (at.x() < 0 || at.y() < 0)
        at = QPointF(area.width() / 2, area.height() / 2);
    _stZoomInfo.view_ratio = area.height() > 0 ? area.width() / area.height() : 1.0;
    if (_stZoomInfo.zoom > 1) {
        _stZoomInfo.zoom = 1;
        _stZoomInfo.center = QPointF(0, 0);
    } else {
        pictureZoom::zoomAt(_stZoomInfo, pictureZoom::kDoubleClickZoom, pictureZoom::toView(at, area, _flip));
    }
    if (bDisplay)
        redraw();
}

bool VideoOpenGLView::isDisplayOn() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return bDisplay;
}

int64_t VideoOpenGLView::flip() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _flip;
}

_ZOOM_INFO VideoOpenGLView::zoomInfo() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _stZoomInfo;
}

std::vector<double> VideoOpenGLView::quadCorners() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return {_ratio_l, _ratio_t, _ratio_r, _ratio_b};
}

int VideoOpenGLView::pendingCount() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return int(_arrayVideoInfo.size());
}

bool VideoOpenGLView::hasLogo() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return !_bitmapLogo.isNull();
}
