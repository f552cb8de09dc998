/*
 * Translates between pixels and slider values, draws markers, band and marks, and lets the mouse
 * drag a mark. xOfValue and valueAtX take the same geometry from the style, so drawing, hit tests,
 * tool tips and drags agree on where a value lies. A left press on a mark sets _dragged; until the
 * release clears it, moves go out as markDragged and do not reach the base slider. Dragging leaves
 * _in and _out as they are: a mark moves on screen only when setSpanMarks is called with the new
 * value.
 */
#include "SeekBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <cstdlib>

namespace {

// A marker or mark within this many pixels of the mouse is the one it points at.
constexpr int kReach = 5;
constexpr qreal kTriangleWidth = 7;
constexpr qreal kTriangleHeight = 6;
constexpr qreal kBandHeight = 9;
const QColor kBandColour = QColor(0, 170, 255, 110);
const QColor kMarkColour = QColor(0, 120, 215);

}

SeekBar::SeekBar(QWidget *parent)
    : ColoredSliderCell(Qt::Horizontal, parent)
{
    // The cursor shows where a mark can be taken.
    setMouseTracking(true);
}

void SeekBar::setMarkers(const QList<Marker> &markers)
{
    _markers = markers;
    update();
}

void SeekBar::setSpanMarks(std::optional<int> in, std::optional<int> out)
{
    // Setting the marks to what they already are costs no repaint, so a caller may repeat the call
    // freely.
    if (in == _in && out == _out)
        return;
    _in = in;
    _out = out;
    update();
}

int SeekBar::xOfValue(int value) const
{
    // As QSlider maps a click to a value: the knob's middle runs from half a knob inside the
    // groove's left end to half a knob inside its right end.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The knob's middle can travel the groove's width less one knob. With a groove of 200 at x 0,
    // a knob of 10 and values 0 to 100, span is 190; value 50 lies 95 along it and comes out at x
    // 100.
    const int span = groove.width() - knob.width();
    return groove.x() + knob.width() / 2
        + QStyle::sliderPositionFromValue(minimum(), maximum(), value, span, option.upsideDown);
}

int SeekBar::valueAtX(int x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - knob.width();
    // The same offsets as in xOfValue, taken off again: x 100 gives position 95 of 190, which is
    // value 50. Qt limits positions outside the span to the ends, so a drag beyond the bar still
    // gives a value in the slider's range.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x() - knob.width() / 2, span,
                                           option.upsideDown);
}

std::optional<SeekBar::Mark> SeekBar::markAt(int x) const
{
    std::optional<Mark> nearest;
    // One more than the reach, so the strict comparison lets in distances 0 to 5. On a tie the
    // first one found stays: with marks at 100 and 106, x 103 is 3 from both and takes the in
    // mark.
    int best = kReach + 1;
    for (const auto &[mark, value] : {std::pair{Mark::in, _in}, std::pair{Mark::out, _out}}) {
        if (!value)
            continue;
        const int distance = std::abs(xOfValue(*value) - x);
        if (distance < best) {
            best = distance;
            nearest = mark;
        }
    }
    return nearest;
}

QString SeekBar::toolTipAt(int x) const
{
    const Marker *nearest = nullptr;
    int best = kReach + 1;
    for (const Marker &marker : _markers) {
        const int distance = std::abs(xOfValue(marker.value) - x);
        if (distance < best) {
            best = distance;
            nearest = &marker;
        }
    }
    // A marker within reach answers before the marks are asked, even if a mark is nearer.
    if (nearest)
        return nearest->toolTip;
    if (const std::optional<Mark> mark = markAt(x))
        return *mark == Mark::in ? tr("Start of the export span: drag to move it")
                                 : tr("End of the export span: drag to move it");
    return toolTip();
}

void SeekBar::drawOnBar(QPainter &painter, const QRectF &bar) const
{
    // The painter is the caller's, so its pen, brush and render hints are put back by the restore
    // at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal middle = bar.center().y();

    if (_in && _out) {
        const qreal left = xOfValue(*_in);
        const qreal right = xOfValue(*_out);
        painter.setBrush(kBandColour);
        painter.drawRect(QRectF(left, middle - kBandHeight / 2, right - left, kBandHeight));
    }

    // A triangle over the bar, pointing down at its moment.
    for (const Marker &marker : _markers) {
        // Half a pixel moves the tip to the middle of its pixel column. For place 100, x is 100.5
        // and the line below fills exactly 100 to 101, which antialiasing leaves sharp.
        const qreal x = xOfValue(marker.value) + 0.5;
        const qreal tip = bar.top() - 1;
        QPainterPath triangle;
        triangle.moveTo(x, tip);
        triangle.lineTo(x - kTriangleWidth / 2, tip - kTriangleHeight);
        triangle.lineTo(x + kTriangleWidth / 2, tip - kTriangleHeight);
        triangle.closeSubpath();
        painter.setBrush(marker.colour);
        painter.drawPath(triangle);
        painter.fillRect(QRectF(x - 0.5, bar.top(), 1, bar.height()), marker.colour);
    }

    // Each mark a post across the bar with a foot turned towards the span.
    for (const auto &[mark, value] : {std::pair{Mark::in, _in}, std::pair{Mark::out, _out}}) {
        if (!value)
            continue;
        const qreal x = xOfValue(*value);
        const qreal foot = mark == Mark::in ? 4 : -4;
        painter.setBrush(kMarkColour);
        painter.drawRect(QRectF(x - 1, middle - 7, 2, 14));
        painter.drawRect(QRectF(mark == Mark::in ? x - 1 : x + 1 + foot, middle + 5, std::abs(foot) + 2, 2));
    }
    painter.restore();
}

bool SeekBar::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos().x());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled here, so the base class does not put the slider's one fixed tip over the text
        // chosen for this position.
        return true;
    }
    return ColoredSliderCell::event(event);
}

void SeekBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        // The assignment is meant: it keeps the mark found and tests whether there was one. A
        // press that takes a mark is not passed on, so the slider does not seek; any other press
        // is.
        if ((_dragged = markAt(event->pos().x()))) {
            event->accept();
            return;
        }
    }
    ColoredSliderCell::mousePressEvent(event);
}

void SeekBar::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragged) {
        emit markDragged(*_dragged, valueAtX(event->pos().x()));
        event->accept();
        return;
    }
    // The cursor changes only while the left button is up, so it keeps its shape when an ordinary
    // seek passes over a mark.
    if (!(event->buttons() & Qt::LeftButton)) {
        if (markAt(event->pos().x()))
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
    }
    ColoredSliderCell::mouseMoveEvent(event);
}

void SeekBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (_dragged) {
        // The last position is reported too, and before the reset, since the signal needs the mark
        // held in _dragged.
        emit markDragged(*_dragged, valueAtX(event->pos().x()));
        _dragged.reset();
        event->accept();
        return;
    }
    ColoredSliderCell::mouseReleaseEvent(event);
}
