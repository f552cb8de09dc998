#include "VideoOpenGLView.h"

#include "MainThreadSteps.h"
#include "ResourceLoader.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

namespace {

Q_LOGGING_CATEGORY(lcVideoView, "tandem.videoview")

constexpr int kRenderIntervalMs = 10;
constexpr int kMaxMipmapLevel = 4;
// 23/256 in every colour.
constexpr float kGrey = 0.08984375f;
constexpr double kInset = 0.2;

#ifndef GL_GENERATE_MIPMAP
constexpr GLenum GL_GENERATE_MIPMAP = 0x8191;
#endif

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
    : QOpenGLWidget(parent)
    , _mainThread(new MainThreadSteps(this))
{
    QSurfaceFormat surface = format();
    surface.setRenderableType(QSurfaceFormat::OpenGL);
    surface.setProfile(QSurfaceFormat::CompatibilityProfile);
    surface.setSwapInterval(2);
    setFormat(surface);
    // The last picture stays in the framebuffer between redraws, as nothing is drawn when no
    // picture is pending.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);

    renderTimer.setTimerType(Qt::PreciseTimer);
    renderTimer.setInterval(kRenderIntervalMs);
    connect(&renderTimer, &QTimer::timeout, this, &VideoOpenGLView::timerFired);
}

VideoOpenGLView::~VideoOpenGLView()
{
    renderTimer.stop();
    if (QOpenGLContext *glContext = context()) {
        disconnect(glContext, nullptr, this, nullptr);
        releaseGL();
    }
}

void VideoOpenGLView::loadLogo(bool)
{
    loadResources();
    QImage logo(QStringLiteral(":/images/logo_main_front.png"));
    if (logo.isNull())
        qCWarning(lcVideoView) << "logo_main_front.png not found; the idle view stays grey";
    std::lock_guard<std::mutex> lock(_lock);
    _bitmapLogo = logo.isNull() ? QImage() : logo.convertToFormat(QImage::Format_RGB888);
}

void VideoOpenGLView::syncRenderTimerOnMainThread()
{
    _mainThread->run([this] { syncRenderTimer(); });
}

void VideoOpenGLView::enableDisplay()
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        _arrayVideoInfo.clear();
        bDisplay = true;
    }
    syncRenderTimerOnMainThread();
}

void VideoOpenGLView::disableDisplay()
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        bDisplay = false;
    }
    syncRenderTimerOnMainThread();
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
        update();
    }
}

void VideoOpenGLView::drawVideo(_DEC_INFO *info)
{
    std::lock_guard<std::mutex> lock(_lock);
    if (!bDisplay || !info)
        return;
    // Only the newest picture waits for a redraw. The ones it replaces go back to their decoder
    // at once, so a view that does not paint (hidden, minimised, covered by full screen) never
    // holds up playback.
    for (_DEC_INFO *older : _arrayVideoInfo)
        older->giveBack();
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
        update();
}

void VideoOpenGLView::initializeGL()
{
    prepareOpenGL();
}

void VideoOpenGLView::prepareOpenGL()
{
    if (!_versionLogged) {
        std::printf("Version : %s\n", glText(GL_VERSION));
        std::printf("Renderer : %s\n", glText(GL_RENDERER));
        std::printf("Vendor : %s\n", glText(GL_VENDOR));
        std::printf("GLSL Version  : %s\n", glText(GL_SHADING_LANGUAGE_VERSION));
        std::fflush(stdout);
        _versionLogged = true;
    }
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoOpenGLView::releaseGL, Qt::DirectConnection);

    std::lock_guard<std::mutex> lock(_lock);
    // bDisplay is left as it is: Qt prepares the context only when the view is first shown, or
    // again when it moves to another window, and either may happen while a recording plays.
    _decInfo = nullptr;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();

    glGenTextures(1, _textures);
    _textureWidth = _textureHeight = 0;
    _hasPicture = false;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, _textures[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kMaxMipmapLevel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(180, 1, 0, 0);
}

void VideoOpenGLView::releaseGL()
{
    if (!_textures[0])
        return;
    makeCurrent();
    glDeleteTextures(1, _textures);
    _textures[0] = 0;
    doneCurrent();
}

void VideoOpenGLView::resizeGL(int, int)
{
    std::lock_guard<std::mutex> lock(_lock);
    // A new framebuffer holds nothing: the next quad clears around itself, and the last picture
    // is drawn again.
    _ratio_l = _ratio_t = _ratio_r = _ratio_b = 0;
    _redrawLast = true;
}

void VideoOpenGLView::paintGL()
{
    drawRect(rect());
}

void VideoOpenGLView::drawRect(const QRect &rect)
{
    std::lock_guard<std::mutex> lock(_lock);
    _stZoomInfo.view_ratio = rect.height() > 0 ? double(rect.width()) / rect.height() : 1.0;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, _textures[0]);

    if (bDisplay) {
        if (_arrayVideoInfo.empty() && _redrawLast && _hasPicture) {
            // A record without a buffer draws the texture again.
            _DEC_INFO last;
            last.nWidth = _pictureWidth;
            last.nHeight = _pictureHeight;
            displayVideo(&last);
        }
        for (_DEC_INFO *info : _arrayVideoInfo) {
            _decInfo = info;
            displayVideo(info);
            // Uploaded: the slot goes back to the decoder.
            info->giveBack();
        }
        _arrayVideoInfo.clear();
        _decInfo = nullptr;
        _redrawLast = false;
        return;
    }

    clearToGrey();
    if (!bApplyFlip) {
        applyFlip(0);
        bApplyFlip = true;
    }
    drawLogoLocked();
    glFlush();
}

void VideoOpenGLView::drawLogoLocked()
{
    if (_bitmapLogo.isNull())
        return;
    uploadTexture(_bitmapLogo.constBits(), _bitmapLogo.width(), _bitmapLogo.height(),
                  int(_bitmapLogo.bytesPerLine()));
    _hasPicture = false;
    // Adding a zero colour shows the texture unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glColor4f(0, 0, 0, 1);

    const double viewRatio = height() > 0 ? double(width()) / height() : 1.0;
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

void VideoOpenGLView::displayVideo(_DEC_INFO *info)
{
    if (bApplyFlip) {
        applyFlip(_flip);
        bApplyFlip = false;
    }
    if (info->nHeight > 0)
        _stZoomInfo.image_ratio = double(info->nWidth) / info->nHeight;
    if (info->pBuf && info->nWidth > 0 && info->nHeight > 0) {
        uploadTexture(info->data[0] ? info->data[0] : info->pBuf, info->nWidth, info->nHeight, info->linesize[0]);
        _hasPicture = true;
        _pictureWidth = info->nWidth;
        _pictureHeight = info->nHeight;
    }

    double left = 0, top = 0, right = 1, bottom = 1;
    calcZoomInfo(_stZoomInfo, left, top, right, bottom);
    if (left != _ratio_l || top != _ratio_t || right != _ratio_r || bottom != _ratio_b) {
        clearToGrey();
        _ratio_l = left;
        _ratio_t = top;
        _ratio_r = right;
        _ratio_b = bottom;
    }
    drawQuad(left, top, right, bottom);
    if (_stZoomInfo.zoom != 1)
        drawQuad(-kInset, -kInset, kInset, kInset);
    glFlush();
}

void VideoOpenGLView::uploadTexture(const uint8_t *pixels, int width, int height, int bytesPerLine)
{
    // Rows are bytesPerLine apart; a stride that is not whole pixels is read as packed rows.
    const bool wholePixels = bytesPerLine >= width * 3 && bytesPerLine % 3 == 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, wholePixels ? bytesPerLine / 3 : 0);
    // Same size: the storage is kept and only its content replaced, which regenerates the mipmaps
    // just the same.
    if (width == _textureWidth && height == _textureHeight) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        _textureWidth = width;
        _textureHeight = height;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void VideoOpenGLView::calcZoomInfo(_ZOOM_INFO &zoomInfo, double &left, double &top, double &right, double &bottom)
{
    if (zoomInfo.zoom == 1) {
        zoomInfo.center = QPointF(0, 0);
        zoomInfo.center_adjust = QPointF(0, 0);
        left = -1;
        top = -1;
        right = 1;
        bottom = 1;
    } else if (zoomInfo.zoom >= 2 && zoomInfo.zoom <= 4) {
        const double k = double(zoomInfo.zoom) * 1.25 * 0.5;
        const double x = zoomInfo.view_ratio > 0 ? zoomInfo.image_ratio / zoomInfo.view_ratio : 1.0;
        const double half = x < 1 ? x * k : k / x;
        left = -half;
        top = -half;
        right = half;
        bottom = half;
        zoomInfo.bDoubleClick = 0;
    }
}

void VideoOpenGLView::setFlip(int64_t bits)
{
    std::lock_guard<std::mutex> lock(_lock);
    _flip ^= bits;
    bApplyFlip = bDisplay;
    // The picture on screen turns at once, also while nothing new arrives.
    _redrawLast = bDisplay;
    if (bDisplay)
        update();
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
    QOpenGLWidget::mousePressEvent(event);
}

void VideoOpenGLView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class treats a double click as a press, which would count 1.
    QOpenGLWidget::mouseDoubleClickEvent(event);
    _clickCount = 2;
}

void VideoOpenGLView::mouseReleaseEvent(QMouseEvent *event)
{
    mouseUp(_clickCount);
    QOpenGLWidget::mouseReleaseEvent(event);
}

void VideoOpenGLView::mouseUp(int64_t clickCount)
{
    qCInfo(lcVideoView, "mouseUp - %lld", static_cast<long long>(clickCount));
    if (clickCount != 2)
        return;
    std::lock_guard<std::mutex> lock(_lock);
    _stZoomInfo.zoom = _stZoomInfo.zoom == 1 ? 4 : 1;
    _stZoomInfo.center = QPointF(0, 0);
    _redrawLast = bDisplay;
    if (bDisplay)
        update();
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
