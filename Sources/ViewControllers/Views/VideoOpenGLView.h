#pragma once

#include "PictureShaders.h"
#include "VideoDisplay.h"

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <mutex>
#include <vector>

class MainThreadSteps;
class VideoSurface;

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
// pixel's footprint; shown larger (the x4 zoom), one bilinear tap (PictureShaders).
// The newest picture handed over with drawVideo waits until the 10 ms render timer finds it and
// draws a frame; it is uploaded and then given back to its decoder with giveBack, and a
// picture replaced before it was drawn is given back at once. A picture the view already shows
// (the same nSerial: paused, the same head is lent again every 50 ms) is given back at once and
// neither uploaded nor drawn again, unless the adjustment changed, which redraws it.
// While display is off, and until its first picture, the view shows the logo on dark grey; a
// picture handed over while off goes back at once, and turning display off gives back the one
// waiting, so every picture handed over goes back whether it was shown or not.
// The view draws into a native window of its own (VideoSurface) that fills it; every frame is
// drawn whole, from the textures, so a redraw (expose, resize, flip, zoom) needs no new picture.
class VideoOpenGLView : public QWidget, public VideoDisplay {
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
    // Draws what the view shows now (a picture still waiting first) and reads it back: the very
    // frame put on screen while the view is there.
    QImage grabFramebuffer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void prepareOpenGL();
    void drawRect(const QSize &size);
    // These run inside drawRect, with the view's lock held and its context current.
    void displayVideo(_DEC_INFO *info, const QSize &size);
    void applyFlip(int64_t bits);
    void drawLogoLocked(const QSize &size);
    void uploadPlanes(const _DEC_INFO *info);
    void drawPicture(const QSize &size, double left, double top, double right, double bottom);
    void releaseGL();
    // Gives every picture still waiting back to its decoder; with _lock held.
    void giveBackPendingLocked();
    // A frame drawn soon on the main thread; from the main thread only.
    void redraw();
    // Starts or stops the render timer to match bDisplay; main thread only.
    void syncRenderTimer();
    // syncRenderTimer now on the main thread, or soon from any other.
    void syncRenderTimerOnMainThread();

    // drawVideo and drawRect (with displayVideo, applyFlip and drawLogoLocked inside it) hold it;
    // disableDisplay takes it too, so once it returns no picture of a closing recording is being
    // read.
    mutable std::mutex _lock;
    std::vector<_DEC_INFO *> _arrayVideoInfo;
    unsigned int _textures[3] = {};
    int _planeWidth[3] = {};
    int _planeHeight[3] = {};
    unsigned int _planeFormat[3] = {};
    unsigned int _logoTexture = 0;
    bool _logoUploaded = false;
    PictureShaders _shaders;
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
    VideoSurface *_surface;
    bool bDisplay = false;
    QImage _bitmapLogo;
    int64_t _flip = 0;
    _ZOOM_INFO _stZoomInfo;
    double _ratio_l = 0;
    double _ratio_t = 0;
    double _ratio_r = 0;
    double _ratio_b = 0;
    // A picture is in the textures, and drawn at every frame while display is on.
    bool _hasPicture = false;
    int _pictureWidth = 0;
    int _pictureHeight = 0;
    bool _versionLogged = false;
    int64_t _clickCount = 0;
};
