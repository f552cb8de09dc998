#pragma once

#include "ColoredSliderCell.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The seek slider: the coloured bar with the recording's markers as small triangles over it, and
// the export span as a tinted band between its in and out marks, which the mouse drags along the
// bar without seeking. Positions are slider values.
class SeekBar : public ColoredSliderCell
{
    Q_OBJECT

public:
    struct Marker {
        int value = 0;
        QColor colour;
        QString toolTip;
    };
    enum class Mark { in, out };

    explicit SeekBar(QWidget *parent = nullptr);

    void setMarkers(const QList<Marker> &markers);
    const QList<Marker> &markers() const { return _markers; }
    // None hides a mark; the band shows while both are there.
    void setSpanMarks(std::optional<int> in, std::optional<int> out);

    // The x of a value's place on the bar: where the knob's middle stands at that value.
    int xOfValue(int value) const;
    // The value whose place is nearest to x.
    int valueAtX(int x) const;
    // What the tool tip says at x: the nearest marker's text, a mark's, or the slider's own.
    QString toolTipAt(int x) const;

signals:
    // A mark dragged with the mouse, as it moves.
    void markDragged(SeekBar::Mark mark, int value);

protected:
    void drawOnBar(QPainter &painter, const QRectF &bar) const override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The mark within reach of x, the one nearer when both are.
    std::optional<Mark> markAt(int x) const;

    QList<Marker> _markers;
    std::optional<int> _in;
    std::optional<int> _out;
    std::optional<Mark> _dragged;
};
