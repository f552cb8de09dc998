#pragma once

#include <QSize>
#include <QSizeF>

#include <map>
#include <tuple>

class QOpenGLShaderProgram;

// How one plane is read over a screen pixel's footprint (the plane's texels per pixel along each
// axis). Shown smaller than it is, n x n bilinear taps each land on a texel corner, where a tap is
// the even mean of 2 x 2 texels, two texels apart: together the even mean of the 2n x 2n texels
// nearest the footprint (n = footprint / 2, 1 to 4), a box filter that does not alias fine detail.
// Shown at its size (up to 1.5 texels a pixel) or larger (the x4 zoom), one bilinear tap where
// the pixel falls, so the picture stays sharp.
struct PlaneTaps {
    int columns = 1;
    int rows = 1;
    bool shrinkX = false;
    bool shrinkY = false;

    static PlaneTaps forFootprint(const QSizeF &footprint);
    bool operator<(const PlaneTaps &other) const
    {
        return std::tie(columns, rows, shrinkX, shrinkY)
            < std::tie(other.columns, other.rows, other.shrinkX, other.shrinkY);
    }
};

// The programs that draw a picture's planes (yuv420p, or nv12 with the chroma pairs in one
// texture) in colour, one for each pair of filters in use. The taps are fixed when a program is
// built, so a software renderer runs straight code for each pixel instead of loops it decides per
// pixel. The footprint is the same over a quad drawn upright, so one program serves a whole quad.
// Programs live in the context current when they are made; releaseAll runs with it current.
class PictureShaders {
public:
    PictureShaders() = default;
    PictureShaders(const PictureShaders &) = delete;
    PictureShaders &operator=(const PictureShaders &) = delete;
    ~PictureShaders();

    // The program for a picture with these luma and chroma plane sizes drawn over a quad of this
    // many pixels, bound, its samplers on texture units 0 to 2; null if it does not build.
    QOpenGLShaderProgram *bind(const QSize &lumaPlane, const QSize &chromaPlane, const QSizeF &quadPixels);
    void releaseAll();

private:
    QOpenGLShaderProgram *build(const PlaneTaps &luma, const PlaneTaps &chroma);

    std::map<std::pair<PlaneTaps, PlaneTaps>, QOpenGLShaderProgram *> _programs;
    bool _failed = false;
};
