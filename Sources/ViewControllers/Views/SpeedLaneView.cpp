/*
 * Draws a speed curve over the length of what plays, with a bar at the playback position. Loading,
 * clearing and moving the bar may be called from other threads, where they queue themselves for
 * the main thread and return; setSpeedUnit makes no such hop. Each accepted change stores state
 * and asks for a repaint, and paintEvent renders a stale lane image before drawing the bar over
 * it.
 */
#include "SpeedLaneView.h"

#include "MainThreadSteps.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBackground(Qt::black);
const QColor kScaleLine(60, 60, 70);
// Tinted, so no shade of the text or the scale is the grey of the bar.
const QColor kText(150, 150, 165);
const QColor kBar(128, 128, 128);

}  // namespace

SpeedLaneView::SpeedLaneView(QWidget *parent)
    : QWidget(parent)
    , _mainThread(new MainThreadSteps(this))
{
    // Qt then skips erasing the background, which holds only while paintEvent covers the whole
    // widget with the lane image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// On false the caller must return at once: the queued step calls the same method again, and that
// call passes the check.
bool SpeedLaneView::runsOnMainThread(std::function<void()> step)
{
    if (_mainThread->isHere())
        return true;
    _mainThread->queue(std::move(step));
    return false;
}

void SpeedLaneView::initWithSpeeds(const std::optional<QList<UserDataPtr>> &fixes)
{
    // The lambda holds its own copy of the fixes, since the caller's reference may be gone when
    // the step runs.
    if (!runsOnMainThread([this, fixes] { initWithSpeeds(fixes); }))
        return;
    load(SpeedProfile(fixes));
}

void SpeedLaneView::initWithSpeeds(const TelemetryTrack &fixes)
{
    if (!runsOnMainThread([this, fixes] { initWithSpeeds(fixes); }))
        return;
    load(SpeedProfile(fixes));
}

void SpeedLaneView::load(const SpeedProfile &profile)
{
    _profile = profile;
    _loaded = true;
    // A negative position means no bar until drawSpeedLane sends one.
    _position = -1;
    _laneStale = true;
    update();
}

void SpeedLaneView::drawSpeedLane(double position)
{
    if (!runsOnMainThread([this, position] { drawSpeedLane(position); }))
        return;
    // A position sent before loading is dropped, not remembered.
    if (!_loaded || position == _position)
        return;
    _position = position;
    update();
}

void SpeedLaneView::clearSpeedLane()
{
    if (!runsOnMainThread([this] { clearSpeedLane(); }))
        return;
    if (!_loaded)
        return;
    _profile = SpeedProfile();
    _loaded = false;
    _position = -1;
    _laneStale = true;
    update();
}

void SpeedLaneView::setSpeedUnit(SpeedUnit unit)
{
    if (unit == _unit)
        return;
    _unit = unit;
    _laneStale = true;
    update();
}

double SpeedLaneView::xOfPosition(double position, int width)
{
    // With width 210, position 0 gives 5, 0.5 gives 105 and 1 gives 205.
    return kGap + (width - 2.0 * kGap) * position;
}

void SpeedLaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _laneStale = true;
}

void SpeedLaneView::renderLane()
{
    ++_renders;
    // Cleared before the early returns, so an empty or "No GPS" lane is not rendered again at each
    // paint.
    _laneStale = false;
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels, but the ratio set on it lets the painter work in widget
    // coordinates.
    _lane = QImage(size() * ratio, QImage::Format_RGB32);
    _lane.setDevicePixelRatio(ratio);
    _lane.fill(kBackground);
    if (!_loaded)
        return;

    QPainter painter(&_lane);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    painter.setPen(kText);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    if (!_profile.hasGps()) {
        painter.drawText(rect(), Qt::AlignCenter, tr("No GPS"));
        return;
    }
    painter.setPen(kScaleLine);
    painter.drawLine(QPointF(kGap, h - kGap - 0.5), QPointF(w - kGap, h - kGap - 0.5));
    painter.setPen(kText);

    const double top = _profile.scaleTop(_unit);
    painter.drawText(QRect(kGap, 1, w - 2 * kGap, h), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("%1 %2").arg(top).arg(SpeedProfile::unitName(_unit)));
    const QVector<double> speeds = _profile.speeds(_unit);
    // With h = 60, speed 0 lies at y = 54, just above the scale line, and a speed equal to top at
    // 54 - 49 = 5.
    const double bottomY = h - kGap - 1.0;
    const double usable = h - 2.0 * kGap - 1.0;
    // Each stretch between two fixes takes the colour of its faster end; a sample without a fix,
    // or a recording without samples, breaks the line.
    for (int i = 1; i < speeds.size(); ++i) {
        const double a = speeds[i - 1];
        const double b = speeds[i];
        if (std::isnan(a) || std::isnan(b) || !_profile.joined(i))
            continue;
        const QPointF from(xOfPosition(_profile.position(i - 1), w), bottomY - usable * a / top);
        const QPointF to(xOfPosition(_profile.position(i), w), bottomY - usable * b / top);
        // Converted back to knots, so a stretch keeps its colour when the unit changes.
        const double knots = std::max(a, b) / SpeedProfile::fromKnots(1, _unit);
        painter.setPen(QPen(QColor(speedColourName(knots)), 1.5));
        painter.drawLine(from, to);
    }
    // A lone fix between gaps still shows as a dot.
    for (int i = 0; i < speeds.size(); ++i) {
        // The end checks come first and keep i - 1 and i + 1 in range.
        const bool alone = !std::isnan(speeds[i]) && (i == 0 || std::isnan(speeds[i - 1]) || !_profile.joined(i))
                           && (i + 1 == speeds.size() || std::isnan(speeds[i + 1]) || !_profile.joined(i + 1));
        if (!alone)
            continue;
        painter.setPen(QPen(QColor(speedColourName(speeds[i] / SpeedProfile::fromKnots(1, _unit))), 2));
        painter.drawPoint(QPointF(xOfPosition(_profile.position(i), w), bottomY - usable * speeds[i] / top));
    }
}

void SpeedLaneView::paintEvent(QPaintEvent *)
{
    if (_laneStale || _lane.isNull())
        renderLane();
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), _lane);
    if (!_loaded || _position < 0)
        return;
    // Centres the bar on a pixel column: 105.3 becomes 105.5.
    const double x = std::floor(xOfPosition(_position, width())) + 0.5;
    painter.setPen(QPen(kBar, 1));
    painter.drawLine(QPointF(x, kGap), QPointF(x, height() - kGap));
}
