#pragma once

#include <QSlider>

class QPainter;

// A horizontal slider drawn as a thin bar: a black track with an orange-red filled part in front
// of the knob. Vertical sliders keep the style's own look.
class ColoredSliderCell : public QSlider
{
    Q_OBJECT

public:
    explicit ColoredSliderCell(QWidget *parent = nullptr);
    explicit ColoredSliderCell(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Draws the track along r and the filled part from r's left edge. The filled part is measured
    // against the whole control's width, minus 8, not against r; r's height is not used.
    void drawBarInside(QPainter &painter, const QRectF &r) const;

    // Where paintEvent draws the bar: along the style's groove, 3 pixels high, centred on it.
    QRectF barRect() const;

    // (value − minimum) / (maximum − minimum), and 0 when the range is empty.
    double fraction() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Draws what a kind of slider shows on its bar, after the bar and before the knob.
    virtual void drawOnBar(QPainter &painter, const QRectF &bar) const {}
};
