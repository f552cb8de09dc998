#pragma once

#include "VideoDisplay.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QPointF>
#include <QTimer>

#include <cstdint>
#include <mutex>
#include <vector>

class MainThreadSteps;
class QOpenGLShaderProgram;

// Zoom state of a video view; the view only ever sets zoom 1 or 4 about the centre.
struct _ZOOM_INFO {
    int64_t zoom = 1;
    QPointF center;
    QPointF center_adjust;
    double view_ratio = 0;
    double image_ratio = 16.0 / 9.0;
    char bDoubleClick = 0;
    char bDrag = 0;
};

// One channel's pictures, drawn as one textured quad. The picture's planes (yuv420p or nv12) are
// uploaded as one-channel textures (GL_LUMINANCE, the nv12 chroma as GL_LUMINANCE_ALPHA) and a
// fragment shader turns them into colour with the picture's matrix and range and the user's
// brightness and contrast (pictureAdjust), the transform FFmpeg's scaler would apply
// (PictureColour). Shown smaller than it is, the shader averages a few bilinear taps over each
// pixel's footprint; shown larger (the x4 zoom), one bilinear tap.
// The newest picture handed over with drawVideo waits until the 10 ms render timer finds it and
// asks for a redraw; it is uploaded and then given back to its decoder with giveBack, and a
// picture replaced before it was drawn is given back at once. A picture the view already shows
// (the same nSerial: paused, the same head is lent again every 50 ms) is given back at once and
// neither uploaded nor drawn again, unless the adjustment changed, which redraws it.
// While display is off the view shows the logo on dark grey.
class VideoOpenGLView : public QOpenGLWidget, public VideoDisplay {
    Q_OBJECT
public:
    explicit VideoOpenGLView(QWidget *parent = nullptr);
    ~VideoOpenGLView() override;

    // Every view shows "logo_main_front"; the argument says whether this is the main view.
    void loadLogo(bool isMain);

    void enableDisplay() override;
    void disableDisplay() override;
    void drawVideo(_DEC_INFO *info) override;

    void timerFired();
    // The quad for the zoom, in normalised device coordinates; left/top/right/bottom go in and
    // come out.
    static void calcZoomInfo(_ZOOM_INFO &zoomInfo, double &left, double &top, double &right, double &bottom);
    // Toggles the flip bits: 1 mirrors left-right, 2 turns the picture upside down.
    void setFlip(int64_t bits);
    void mouseUp(int64_t clickCount);

    bool isDisplayOn() const;
    int64_t flip() const;
    _ZOOM_INFO zoomInfo() const;
    // Corners of the last picture's quad: left, top, right, bottom.
    std::vector<double> quadCorners() const;
    int pendingCount() const;
    bool hasLogo() const;

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void prepareOpenGL();
    void drawRect(const QRect &rect);
    // Both run inside drawRect, with the view's lock held and its context current.
    void displayVideo(_DEC_INFO *info);
    void applyFlip(int64_t bits);
    void drawLogoLocked();
    void uploadPlanes(const _DEC_INFO *info);
    void drawPicture(double left, double top, double right, double bottom);
    bool buildProgram();
    void releaseGL();
    // Starts or stops the render timer to match bDisplay; main thread only.
    void syncRenderTimer();
    // syncRenderTimer now on the main thread, or soon from any other.
    void syncRenderTimerOnMainThread();

    // drawVideo and drawRect (with displayVideo and applyFlip inside it) hold it; disableDisplay takes it too, so
    // once it returns no picture of a closing recording is being read.
    mutable std::mutex _lock;
    std::vector<_DEC_INFO *> _arrayVideoInfo;
    unsigned int _textures[3] = {};
    int _planeWidth[3] = {};
    int _planeHeight[3] = {};
    unsigned int _planeFormat[3] = {};
    unsigned int _logoTexture = 0;
    bool _logoUploaded = false;
    QOpenGLShaderProgram *_program = nullptr;
    // The picture in the textures: its serial, format, colour and size.
    uint64_t _shownSerial = 0;
    int _pictureFormat = -1;
    int _pictureColourSpace = 2;
    int _pictureColourRange = 0;
    // The adjustment the last picture was drawn with.
    int32_t _drawnBright = 0;
    int32_t _drawnContrast = 0;
    _DEC_INFO *_decInfo = nullptr;
    QTimer renderTimer;
    MainThreadSteps *_mainThread;
    bool bDisplay = false;
    QImage _bitmapLogo;
    int64_t _flip = 0;
    bool bApplyFlip = false;
    _ZOOM_INFO _stZoomInfo;
    double _ratio_l = 0;
    double _ratio_t = 0;
    double _ratio_r = 0;
    double _ratio_b = 0;

    // The framebuffer was made anew (first show, resize) or the zoom changed: the last picture,
    // still in the texture, is drawn again at the next redraw.
    bool _redrawLast = false;
    bool _hasPicture = false;
    int _pictureWidth = 0;
    int _pictureHeight = 0;
    bool _versionLogged = false;
    int64_t _clickCount = 0;
};
