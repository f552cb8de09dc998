/*
 * Works out where a zoomed picture lies in the view and which part of it shows. pictureQuad and
 * visiblePart derive this from the zoom state, while zoomAt and pan change the state and finish
 * with clamp, which keeps it in range.
 */
#include "PictureZoom.h"

#include <algorithm>
#include <cmath>

namespace pictureZoom {

QSizeF fitted(double imageRatio, double viewRatio)
{
    // Written as negations so that NaN is caught as well as zero and negative ratios.
    if (!(imageRatio > 0) || !(viewRatio > 0))
        return {1, 1};
    // Wider than the view: full width, bands above and below; narrower: full height, bands aside.
    if (imageRatio >= viewRatio)
        return {1, viewRatio / imageRatio};
    return {imageRatio / viewRatio, 1};
}

QRectF pictureQuad(const _ZOOM_INFO &info)
{
    const QSizeF half = fitted(info.image_ratio, info.view_ratio) * info.zoom;
    return {info.center.x() - half.width(), info.center.y() - half.height(), 2 * half.width(), 2 * half.height()};
}

namespace {

// With half = 1.5 the centre may move between -0.5 and 0.5.
double clampAxis(double centre, double half)
{
    if (half <= 1)
        return 0;
    return std::clamp(centre, 1 - half, half - 1);
}

}  // namespace

void clamp(_ZOOM_INFO &info)
{
    // The negated test also turns NaN into 1.
    if (!(info.zoom >= 1))
        info.zoom = 1;
    info.zoom = std::min(info.zoom, kMaxZoom);
    const QSizeF half = fitted(info.image_ratio, info.view_ratio) * info.zoom;
    info.center = QPointF(clampAxis(info.center.x(), half.width()), clampAxis(info.center.y(), half.height()));
}

void zoomAt(_ZOOM_INFO &info, double factor, QPointF at)
{
    // Kept because the shift below needs the old zoom. Going from 1 to 2 at 0.5 moves a centre of
    // 0 to -0.5.
    const double before = info.zoom;
    info.zoom = std::clamp(factor, 1.0, kMaxZoom);
    // The picture's point under at, relative to its middle, grows with the zoom.
    info.center = at - (at - info.center) * (info.zoom / before);
    clamp(info);
}

void pan(_ZOOM_INFO &info, QPointF delta)
{
    info.center += delta;
    clamp(info);
}

QPointF toView(QPointF pixel, QSizeF size, int64_t flip)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    double x = 2 * pixel.x() / size.width() - 1;
    double y = 2 * pixel.y() / size.height() - 1;
    if (flip & 1)
        x = -x;
    if (flip & 2)
        y = -y;
    return {x, y};
}

// At zoom 4, centred, a full-width picture spans -4 to 4, so 0.375 to 0.625 of it shows.
QRectF visiblePart(const _ZOOM_INFO &info)
{
    const QRectF quad = pictureQuad(info);
    const auto fraction = [](double at, double from, double length) { return std::clamp((at - from) / length, 0.0, 1.0); };
    const double left = fraction(-1, quad.left(), quad.width());
    const double right = fraction(1, quad.left(), quad.width());
    const double top = fraction(-1, quad.top(), quad.height());
    const double bottom = fraction(1, quad.top(), quad.height());
    return {QPointF(left, top), QPointF(right, bottom)};
}

}  // namespace pictureZoom
