#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>

// Zoom state of a video view. Coordinates are the view's normalised ones, -1 to 1 each way, with
// the picture's first row at -1 (the view turns them upright, and mirrors them for a flip).
struct _ZOOM_INFO {
    // 1 shows the whole picture, letterboxed or pillarboxed to keep its shape; up to kMaxZoom.
    double zoom = 1;
    // Where the middle of the picture is, moved by zooming at a point and by dragging.
    QPointF center;
    double view_ratio = 0;
    double image_ratio = 16.0 / 9.0;
    char bDrag = 0;
};

namespace pictureZoom {

constexpr double kMaxZoom = 8;
// The factor a double click zooms to, and each wheel step's.
constexpr double kDoubleClickZoom = 4;
constexpr double kWheelStep = 1.25;

// Half the width and height of the whole picture fitted in the view: one of them is 1.
QSizeF fitted(double imageRatio, double viewRatio);
// The picture's quad at the zoom: centred on center, scaled from the fitted one.
QRectF pictureQuad(const _ZOOM_INFO &info);
// Keeps the zoom in range and the picture over the whole view on each axis it overflows, so a
// zoomed picture never leaves an empty strip; a picture narrower than the view stays centred.
void clamp(_ZOOM_INFO &info);
// The zoom set to factor with the picture's point under at (view coordinates) staying there.
void zoomAt(_ZOOM_INFO &info, double factor, QPointF at);
// The picture moved by delta (view coordinates), as far as clamp allows.
void pan(_ZOOM_INFO &info, QPointF delta);
// A point of a widget of the size given, in pixels, in view coordinates under the flip bits
// (1 mirrors left-right, 2 turns upside down).
QPointF toView(QPointF pixel, QSizeF size, int64_t flip);
// The part of the picture shown, in picture fractions (0 to 1 each way).
QRectF visiblePart(const _ZOOM_INFO &info);

}  // namespace pictureZoom
