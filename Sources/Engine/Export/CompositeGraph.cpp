/*
 * Turns a composite's layout, size and overlay into the text of an FFmpeg filter graph.
 * compositeSize picks the output size first; compositeFilterGraph then scales the inputs to fit
 * it, joins them and appends pixel format and overlay. Text from outside the graph goes through
 * escapeFilterToken once per parsing level, innermost level first, because each parser strips one
 * layer of backslashes.
 */
#include "CompositeGraph.h"

#include <algorithm>
#include <cstring>

namespace {

int even(double value)
{
    // Rounds down to an even number, as 405 becomes 404, and never below 2: yuv420p stores colour
    // at half the width and height.
    return std::max(2, int(value / 2) * 2);
}

// The separators of each level a text passes through: a graph's filter list, a filter's
// key=value options, and the commands of sendcmd.
constexpr char kGraphSpecials[] = "[],;";
constexpr char kOptionSpecials[] = ":";

QString drawtext(const CompositeGraphSpec &spec)
{
    const int fontSize = std::max(12, spec.size.width() / 60);
    const int margin = std::max(4, spec.size.width() / 120);
    // At a width of 1280 the font is 21 high, the box border 10, and the text starts 20 from the
    // left and 41 above the bottom. The text is substituted last, so a percent sign in it is not
    // taken for a placeholder.
    return QStringLiteral("drawtext=fontfile=%1:expansion=none:fontsize=%2:fontcolor=white"
                          ":box=1:boxcolor=black@0.55:boxborderw=%3:x=%4:y=h-%5-%4:text=%6")
        .arg(QLatin1String(kCompositeFont))
        .arg(fontSize)
        .arg(margin)
        .arg(margin * 2)
        .arg(fontSize)
        .arg(escapeFilterToken(spec.overlayFirstText, kOptionSpecials));
}

}  // namespace

QSize compositeSize(CompositeLayout layout, int width, QSize front)
{
    const int w = even(width);
    // Without a usable front size 16:9 is assumed. For a 16:9 front at width 1280 the results are
    // 1280x360 side by side, 1280x1440 stacked and 1280x720 for picture in picture.
    const double aspect = front.width() > 0 && front.height() > 0 ? double(front.height()) / front.width() : 9.0 / 16.0;
    switch (layout) {
    case CompositeLayout::SideBySide:
        return {w, even(w / 2 * aspect)};
    case CompositeLayout::Stacked:
        return {w, 2 * even(w * aspect)};
    case CompositeLayout::PictureInPicture:
        break;
    }
    return {w, even(w * aspect)};
}

QString escapeFilterToken(const QString &text, const char *specials)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // strchr also matches the terminating zero, so a null character is excluded by hand. The
        // limit of 128 keeps a wider character from being cut down to a byte that looks like a
        // separator.
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || (c.unicode() < 128 && c != QChar(0) && std::strchr(specials, char(c.unicode()))))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString compositeFilterGraph(const CompositeGraphSpec &spec)
{
    const int w = spec.size.width();
    const int h = spec.size.height();
    const QString mirror = spec.mirrorRear ? QStringLiteral(",hflip") : QString();
    QString graph;
    if (!spec.withRear) {
        graph = QStringLiteral("[0:v]scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2")
                    .arg(w)
                    .arg(h);
    } else if (spec.layout == CompositeLayout::SideBySide) {
        graph = QStringLiteral("[0:v]scale=%1:%2[f];[1:v]scale=%1:%2%3[r];[f][r]hstack=inputs=2")
                    .arg(w / 2)
                    .arg(h)
                    .arg(mirror);
    } else if (spec.layout == CompositeLayout::Stacked) {
        graph = QStringLiteral("[0:v]scale=%1:%2[f];[1:v]scale=%1:%2%3[r];[f][r]vstack=inputs=2")
                    .arg(w)
                    .arg(h / 2)
                    .arg(mirror);
    } else {
        // The rear a quarter of the width, in the top right corner.
        const int insetW = std::max(2, w / 4 / 2 * 2);
        // For 1280x720 the inset is 320x180 with a margin of 16, which puts it at x=944, y=16.
        const int insetH = std::max(2, h / 4 / 2 * 2);
        const int margin = std::max(2, w / 80 / 2 * 2);
        graph = QStringLiteral("[0:v]scale=%1:%2[f];[1:v]scale=%3:%4%5[r];[f][r]overlay=x=%6:y=%7")
                    .arg(w)
                    .arg(h)
                    .arg(insetW)
                    .arg(insetH)
                    .arg(mirror)
                    .arg(w - insetW - margin)
                    .arg(margin);
    }
    graph += QStringLiteral(",format=yuv420p");
    if (!spec.overlayFirstText.isEmpty()) {
        // sendcmd stands before drawtext, so a picture triggers its text change before it is drawn
        // on. The commands are an option value inside a graph, hence two escapes: a colon becomes
        // \: for the options, then \\: for the graph.
        if (!spec.overlayCommands.isEmpty())
            graph += QStringLiteral(",sendcmd=c=")
                     + escapeFilterToken(escapeFilterToken(spec.overlayCommands, kOptionSpecials), kGraphSpecials);
        graph += QLatin1Char(',') + escapeFilterToken(drawtext(spec), kGraphSpecials);
    }
    return graph + QStringLiteral("[v]");
}
