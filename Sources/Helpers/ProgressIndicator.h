#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A spinning busy indicator: twelve spokes turning while animated, nothing drawn otherwise.
// Its spokes are drawn brighter than the palette's text colour so that they stand out on the
// window's grey.
class ProgressIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressIndicator(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return _timer.isActive(); }

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer _timer;
    int _angle = 0;
};
