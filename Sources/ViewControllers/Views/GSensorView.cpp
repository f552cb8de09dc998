/*
 * Draws three G-sensor curves into an offscreen image and shows it scaled to the view, with a bar
 * at the play position. initWithGSensor renders the curves and enables the bar, drawGSensor moves
 * it, and clearWithGSensor blackens the image and disables the bar until the next load. These
 * calls may come from another thread: each first passes runsOnMainThread, which queues the same
 * call for the main thread, so the paths, image and flags are changed there.
 */
#include "GSensorView.h"

#include "MainThreadSteps.h"

#include <QPainter>
#include <QPen>

namespace {

// The chart's own frame: x to the right, y up from the bottom edge, a point on the centre of
// its pixel, so a 1-pixel line at y lands on image row height - y.
QTransform chartToImage(int height)
{
    // In a chart 44 high, y = 5 maps to 39.5, the centre of row 39.
    return QTransform(1, 0, 0, -1, 0.5, height + 0.5);
}

QPen linePen(const QColor &colour)
{
    QPen pen(colour);
    pen.setWidth(1);
    return pen;
}

}  // namespace

GSensorView::GSensorView(QWidget *parent)
    : QWidget(parent)
    , _mainThread(new MainThreadSteps(this))
{
}

// On false the caller must return at once: the queued step calls the same method again, and then
// it runs through.
bool GSensorView::runsOnMainThread(std::function<void()> step)
{
    if (_mainThread->isHere())
        return true;
    _mainThread->queue(std::move(step));
    return false;
}

void GSensorView::initWithGSensor(const std::optional<QList<UserDataPtr>> &samples)
{
    TelemetryTrack track;
    const int n = samples ? samples->size() : 0;
    // Places are spread evenly: 5 samples get 0, 0.25, 0.5, 0.75 and 1. A single sample gets 0,
    // which also avoids dividing by zero.
    for (int i = 0; i < n; ++i)
        track.append({samples->at(i), n > 1 ? double(i) / (n - 1) : 0.0, i > 0});
    initWithGSensor(track);
}

void GSensorView::initWithGSensor(const TelemetryTrack &samples)
{
    // The lambda holds its own copy of the track, because the caller's may be gone when the step
    // runs.
    if (!runsOnMainThread([this, samples] { initWithGSensor(samples); }))
        return;
    // A negative position hides the bar until drawGSensor sets a new one.
    posPlaying = -1;
    _triggerGSen = true;
    if (!samples.isEmpty())
        renderTrace(samples);
    update();
}

void GSensorView::renderTrace(const TelemetryTrack &samples)
{
    if (offscreenRep.isNull())
        offscreenRep = QImage(kWidth, kHeight, QImage::Format_ARGB32);
    QPainter painter(&offscreenRep);
    painter.fillRect(QRect(0, 0, kWidth, kHeight), Qt::black);

    path_x = QPainterPath();
    path_y = QPainterPath();
    path_z = QPainterPath();
    for (const PlacedSample &placed : samples) {
        // A null sample is plotted as 0 on each axis, at mid-height.
        const UserData *sample = placed.sample.get();
        const double gx = sample ? sample->gsensorX : 0;
        const double gy = sample ? sample->gsensorY : 0;
        const double gz = sample ? sample->gsensorZ : 0;
        // At the sample's place on the play clock, as the bar is; a stretch without samples
        // (a recording without telemetry) stays empty.
        const double x = (kWidth - 2.0 * kGap) * placed.place + kGap;
        // A sample that is not joined starts a new subpath, so no line is drawn to it from the one
        // before.
        if (!placed.joined) {
            path_x.moveTo(x, get_gsen(gx, kHeight, kRange, kGap));
            path_y.moveTo(x, get_gsen(gy, kHeight, kRange, kGap));
            path_z.moveTo(x, get_gsen(gz, kHeight, kRange, kGap));
            continue;
        }
        path_x.lineTo(x, get_gsen(gx, kHeight, kRange, kGap));
        path_y.lineTo(x, get_gsen(gy, kHeight, kRange, kGap));
        path_z.lineTo(x, get_gsen(gz, kHeight, kRange, kGap));
    }

    // Set after the background fill, which works in plain image pixels.
    painter.setTransform(chartToImage(kHeight));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(linePen(Qt::red));
    painter.drawPath(path_x);
    painter.setPen(linePen(Qt::blue));
    painter.drawPath(path_y);
    painter.setPen(linePen(Qt::green));
    painter.drawPath(path_z);
}

void GSensorView::drawGSensor(double position)
{
    if (!runsOnMainThread([this, position] { drawGSensor(position); }))
        return;
    // Positions that arrive before a load or after a clear are dropped, so a late one cannot bring
    // the bar back.
    if (!_triggerGSen)
        return;
    posPlaying = position;
    update();
}

void GSensorView::clearWithGSensor()
{
    if (!runsOnMainThread([this] { clearWithGSensor(); }))
        return;
    path_x = QPainterPath();
    path_y = QPainterPath();
    path_z = QPainterPath();
    posPlaying = -1;
    _triggerGSen = false;
    if (!offscreenRep.isNull())
        offscreenRep.fill(Qt::black);
    update();
}

// Zero lies at mid-height. With height 44, range 4 and gap 5, a value of 1 gives 33, while 2 gives
// 44 and is held at 39.
double GSensorView::get_gsen(double value, double Height, double Range, double Gap)
{
    return round_gsen(value * Height / Range + 0.5 * Height, Gap, Height - Gap);
}

// range_top is the smaller number and range_bottom the larger, although y runs upwards in the
// chart.
double GSensorView::round_gsen(double value, double range_top, double range_bottom)
{
    if (value < range_top)
        return range_top;
    if (value > range_bottom)
        return range_bottom;
    return value;
}

void GSensorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawRect(painter);
}

void GSensorView::drawRect(QPainter &painter)
{
    // The whole chart is scaled into the whole view, whatever part of it is being redrawn.
    const QRect bounds = rect();
    if (!offscreenRep.isNull())
        painter.drawImage(bounds, offscreenRep);
    else if (!_triggerGSen)
        painter.fillRect(bounds, Qt::black);
    if (!_triggerGSen || posPlaying < 0)
        return;
    const double barX = (bounds.width() - 2.0 * kGap) * posPlaying + kGap;
    path_bar = QPainterPath();
    path_bar.moveTo(barX, bounds.y() + kGap);
    path_bar.lineTo(barX, bounds.y() + bounds.height() - kGap);
    // Set after the image is drawn, as the flip would turn the image upside down.
    painter.setTransform(chartToImage(bounds.height()));
    painter.setPen(linePen(QColor(128, 128, 128)));
    painter.drawPath(path_bar);
}
