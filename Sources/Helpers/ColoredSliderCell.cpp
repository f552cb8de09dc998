/*
 * Draws a horizontal slider's bar itself while leaving the knob and any tick marks to the style.
 * paintEvent works from back to front: the track with its filled part, then whatever a subclass
 * adds through drawOnBar, then the knob. The bar's place comes from the style's groove, its filled
 * length from the slider's value.
 */
#include "ColoredSliderCell.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kBarHeight = 3;
constexpr qreal kCornerRadius = 2;
constexpr qreal kWidthTakenOff = 8;
const QColor kTrackColour = Qt::black;
const QColor kFilledColour = QColor::fromRgbF(232 / 255.0, 87 / 255.0, 47 / 255.0, 1.0);

}

ColoredSliderCell::ColoredSliderCell(QWidget *parent)
    : QSlider(parent)
{
}

ColoredSliderCell::ColoredSliderCell(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
}

double ColoredSliderCell::fraction() const
{
    const double lo = minimum();
    const double hi = maximum();
    // Keeps an empty range from dividing by zero.
    if (hi <= lo)
        return 0.0;
    return (value() - lo) / (hi - lo);
}

void ColoredSliderCell::drawBarInside(QPainter &painter, const QRectF &r) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    painter.setBrush(kTrackColour);
    painter.drawRoundedRect(QRectF(r.x(), r.y(), r.width(), kBarHeight), kCornerRadius, kCornerRadius);

    // A control narrower than 8 pixels would give a negative width; it shows no fill instead.
    const qreal filled = std::max<qreal>(0, (width() - kWidthTakenOff) * fraction());
    // For example, a control 208 wide at fraction 0.25 fills (208 − 8) × 0.25 = 50 pixels.
    if (filled > 0) {
        painter.setBrush(kFilledColour);
        painter.drawRoundedRect(QRectF(r.x(), r.y(), filled, kBarHeight), kCornerRadius, kCornerRadius);
    }
    painter.restore();
}

QRectF ColoredSliderCell::barRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // A whole-pixel top edge keeps the 3-pixel bar crisp.
    const qreal top = std::floor(groove.center().y() + 0.5 - kBarHeight / 2);
    // A groove covering rows 0 to 19 has the integer centre 9; 9 + 0.5 − 1.5 gives a top of 8.
    return QRectF(groove.x(), top, groove.width(), kBarHeight);
}

void ColoredSliderCell::paintEvent(QPaintEvent *event)
{
    if (orientation() != Qt::Horizontal) {
        // Vertical sliders leave here, so drawOnBar is not called for them.
        QSlider::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRectF bar = barRect();
    drawBarInside(painter, bar);
    drawOnBar(painter, bar);

    QStyleOptionSlider option;
    initStyleOption(&option);
    // Limits the style to the knob; with the groove included it would paint over the bar just
    // drawn.
    option.subControls = QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
