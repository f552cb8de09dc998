/*
 * Builds and caches the OpenGL programs that filter a picture's planes and convert them to RGB.
 * bind works out how many texels of each plane fall on a screen pixel, turns that into a pair of
 * PlaneTaps and uses the pair as the key of the cache. On a miss, build joins the shader head, one
 * filter function for luma, one for chroma and the main function. A failed build stops further
 * attempts until releaseAll.
 */
#include "PictureShaders.h"

#include <QLoggingCategory>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcPictureShaders, "tandem.videoview")

const char *const kVertexShader = R"(
#version 120
varying vec2 tc;
void main()
{
    tc = gl_MultiTexCoord0.xy;
    gl_Position = ftransform();
}
)";

// %1 the function's name, %2 and %3 whether each axis shrinks (0.0 or 1.0), %4 and %5 the taps
// across and down.
const char *const kPlaneFilter = R"(
vec4 %1(sampler2D plane, vec2 size)
{
    vec2 texel = tc * size;
    vec2 shrink = vec2(%2, %3);
    vec2 n = vec2(%4.0, %5.0);
    vec2 first = mix(texel, floor(texel - n + 1.5), shrink) / size;
    vec2 stride = 2.0 * shrink / size;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < %5; ++j)
        for (int i = 0; i < %4; ++i)
            sum += texture2D(plane, first + stride * vec2(float(i), float(j)));
    return sum / (n.x * n.y);
}
)";

// For nv12 both chroma values come from planeU, in r and a, where a luminance-alpha texture holds
// its two bytes; planeV is not read.
const char *const kFragmentMain = R"(
void main()
{
    float y = lumaArea(planeY, sizeY).r;
    vec2 uv;
    if (nv12 > 0.5) {
        vec4 c = chromaArea(planeU, sizeC);
        uv = vec2(c.r, c.a);
    } else {
        uv = vec2(chromaArea(planeU, sizeC).r, chromaArea(planeV, sizeC).r);
    }
    vec3 rgb = colour * vec3(y, uv) + offset;
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// Must come first in the joined source, as #version has to precede other code and the filters use
// tc.
const char *const kFragmentHead = R"(
#version 120
uniform sampler2D planeY;
uniform sampler2D planeU;
uniform sampler2D planeV;
uniform float nv12;
uniform vec2 sizeY;
uniform vec2 sizeC;
uniform mat3 colour;
uniform vec3 offset;
varying vec2 tc;
)";

// Half the footprint, rounded and held to 1 to 4: 3 texels give 2 taps, 10 give 4.
int tapsAlong(double footprint)
{
    return std::clamp(int(std::floor(footprint * 0.5 + 0.5)), 1, 4);
}

// The arguments go in by position in one call; %4 and %5 also serve as loop limits, so they must
// be whole numbers.
QString planeFilter(const char *name, const PlaneTaps &taps)
{
    return QString::fromLatin1(kPlaneFilter)
        .arg(QLatin1String(name), taps.shrinkX ? QStringLiteral("1.0") : QStringLiteral("0.0"),
             taps.shrinkY ? QStringLiteral("1.0") : QStringLiteral("0.0"), QString::number(taps.columns),
             QString::number(taps.rows));
}

}  // namespace

// Each axis is decided alone: 3 by 1.2 gives 2 columns with shrinkX and 1 row without. A footprint
// of 2 has one tap but still shrinks, so the flags are part of the key.
PlaneTaps PlaneTaps::forFootprint(const QSizeF &footprint)
{
    PlaneTaps taps;
    taps.shrinkX = footprint.width() > 1.5;
    taps.shrinkY = footprint.height() > 1.5;
    taps.columns = taps.shrinkX ? tapsAlong(footprint.width()) : 1;
    taps.rows = taps.shrinkY ? tapsAlong(footprint.height()) : 1;
    return taps;
}

PictureShaders::~PictureShaders()
{
    releaseAll();
}

QOpenGLShaderProgram *PictureShaders::bind(const QSize &lumaPlane, const QSize &chromaPlane, const QSizeF &quadPixels)
{
    // An empty quad would mean dividing by zero below.
    if (_failed || quadPixels.isEmpty())
        return nullptr;
    const auto footprint = [&](const QSize &plane) {
        return QSizeF(plane.width() / quadPixels.width(), plane.height() / quadPixels.height());
    };
    // A 1920-wide luma plane over 640 pixels has 3 texels a pixel and gets 2 taps; its 960-wide
    // chroma has 1.5 and keeps one.
    const PlaneTaps luma = PlaneTaps::forFootprint(footprint(lumaPlane));
    const PlaneTaps chroma = PlaneTaps::forFootprint(footprint(chromaPlane));
    // A reference into the map, so the result of build lands in the cache; a new entry starts as
    // null.
    QOpenGLShaderProgram *&program = _programs[{luma, chroma}];
    if (!program)
        program = build(luma, chroma);
    if (!program) {
        // This ends the life of the reference too, so program must not be read after it.
        _programs.erase({luma, chroma});
        return nullptr;
    }
    program->bind();
    return program;
}

QOpenGLShaderProgram *PictureShaders::build(const PlaneTaps &luma, const PlaneTaps &chroma)
{
    auto *program = new QOpenGLShaderProgram;
    const QString fragment = QString::fromLatin1(kFragmentHead) + planeFilter("lumaArea", luma)
        + planeFilter("chromaArea", chroma) + QString::fromLatin1(kFragmentMain);
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)
        || !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link()) {
        qCWarning(lcPictureShaders).noquote() << program->log();
        qCWarning(lcPictureShaders) << "the picture shader does not build; pictures stay dark";
        delete program;
        // One failure is enough: the next ones would say the same at every picture.
        _failed = true;
        return nullptr;
    }
    // Uniforms are set on the bound program and stay with it, so the texture units are set just
    // once.
    program->bind();
    program->setUniformValue("planeY", 0);
    program->setUniformValue("planeU", 1);
    program->setUniformValue("planeV", 2);
    return program;
}

void PictureShaders::releaseAll()
{
    for (auto &entry : _programs)
        delete entry.second;
    _programs.clear();
    // Lets the next bind try again, for instance in a new context.
    _failed = false;
}
