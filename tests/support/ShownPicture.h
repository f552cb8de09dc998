#pragma once

// The part of a video view that its picture covers, without the bands that keep the picture's
// shape in a view of another shape.

#include "VideoOpenGLView.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

// The picture's rectangle in a view's pixels, clipped to the view, as last drawn.
inline QRect shownPictureRect(const VideoOpenGLView &view, const QSize &size)
{
    const std::vector<double> quad = view.quadCorners();
    const double left = std::max(-1.0, std::min(quad[0], quad[2]));
    const double right = std::min(1.0, std::max(quad[0], quad[2]));
    const double top = std::max(-1.0, std::min(quad[1], quad[3]));
    const double bottom = std::min(1.0, std::max(quad[1], quad[3]));
    const auto x = [&](double at) { return int(std::lround((at + 1) / 2 * size.width())); };
    const auto y = [&](double at) { return int(std::lround((at + 1) / 2 * size.height())); };
    return QRect(QPoint(x(left), y(top)), QPoint(x(right) - 1, y(bottom) - 1));
}

// A grab of the view cut down to its picture; the grab as it is before any picture was drawn.
inline QImage shownPicture(const VideoOpenGLView &view, const QImage &grab)
{
    if (grab.isNull() || view.quadCorners() == std::vector<double> {0, 0, 0, 0})
        return grab;
    return grab.copy(shownPictureRect(view, grab.size()));
}

// The view's own frame, cut down to its picture.
inline QImage shownPicture(VideoOpenGLView &view)
{
    return shownPicture(view, view.grabFramebuffer());
}
