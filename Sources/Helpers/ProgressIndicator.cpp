/*
 * Turns a ring of fading spokes by advancing an angle on a timer and repainting. The timer is also
 * the record of whether the indicator runs, so stopping it needs one more repaint to clear the
 * spokes. The angle survives a stop, and a restart goes on from it.
 */
#include "ProgressIndicator.h"

#include <QPainter>

namespace {

constexpr int kSpokes = 12;
constexpr int kStepMs = 80;

}

ProgressIndicator::ProgressIndicator(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer.setInterval(kStepMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // Moves on by one spoke, 30 degrees; 330 wraps to 0 after twelve ticks, or 960 ms.
        _angle = (_angle + 360 / kSpokes) % 360;
        update();
    });
}

void ProgressIndicator::startAnimation()
{
    _timer.start();
    update();
}

void ProgressIndicator::stopAnimation()
{
    _timer.stop();
    update();
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    if (!isAnimating())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(_angle);
    const double outer = side / 2.0;
    const double inner = outer * 0.45;
    QPen pen(Qt::white);
    pen.setWidthF(qMax(1.5, side / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        QColor colour(Qt::white);
        // The leading spoke is brightest; the tail fades out behind it.
        colour.setAlphaF(1.0 - double(i) / kSpokes * 0.85);
        pen.setColor(colour);
        painter.setPen(pen);
        // Ending a pen's width short leaves room for the round cap, which reaches half a width
        // further.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF()));
        painter.rotate(-360.0 / kSpokes);
    }
}
