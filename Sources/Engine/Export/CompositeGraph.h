#pragma once

#include "ExportRequest.h"

#include <QSize>
#include <QString>

// The size of a composite: width wide (even), the height following the layout and the front's
// aspect (even). Side by side halves the width of each picture, stacked doubles the height.
QSize compositeSize(CompositeLayout layout, int width, QSize front);

// What one piece's filter graph does. Its inputs are labelled [0:v] (front) and [1:v] (rear) and
// its output [v], so the same text runs in the ffmpeg command line's -filter_complex.
struct CompositeGraphSpec {
    CompositeLayout layout = CompositeLayout::PictureInPicture;
    QSize size;                 // the output, from compositeSize
    bool withRear = true;       // false: the front alone fills the picture
    bool mirrorRear = false;
    QString overlayCommands;    // sendcmd commands changing the text (compositeOverlayCommands); empty: none
    QString overlayFirstText;   // the text shown until the first command; empty with no overlay
};

// The font the overlay is drawn with (fonts-dejavu-core).
inline constexpr char kCompositeFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

QString compositeFilterGraph(const CompositeGraphSpec &spec);

// text with a backslash before each of specials, backslash and quote: what one level of FFmpeg's
// option and graph parsing (av_get_token) reads back as text.
QString escapeFilterToken(const QString &text, const char *specials);
