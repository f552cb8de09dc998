#pragma once

#include "GSensorDisplay.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>

class MainThreadSteps;

// The three-axis G-sensor trace of what plays as a strip chart with a bar at the playback position.
// The trace is rendered once into a 360 x 44 offscreen image; a redraw paints that image scaled
// into the view and the bar on top. Coordinates in the chart run upwards from its bottom edge.
class GSensorView : public QWidget, public GSensorDisplay {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 44;
    static constexpr double kRange = 4.0;
    static constexpr int kGap = 5;

    explicit GSensorView(QWidget *parent = nullptr);

    void initWithGSensor(const TelemetryTrack &samples) override;
    // One list over the whole chart: the first sample at its left edge, the last at its right.
    void initWithGSensor(const std::optional<QList<UserDataPtr>> &samples);
    void drawGSensor(double position) override;
    void clearWithGSensor() override;

    // Height of a value in the chart, kept within Gap of its edges.
    static double get_gsen(double value, double Height, double Range, double Gap);
    static double round_gsen(double value, double range_top, double range_bottom);

    const QImage &offscreenImage() const { return offscreenRep; }
    double playingPosition() const { return posPlaying; }
    bool isTraceLoaded() const { return _triggerGSen; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void renderTrace(const TelemetryTrack &samples);
    void drawRect(QPainter &painter);
    // True on the main thread; elsewhere queues the step for it and returns false.
    bool runsOnMainThread(std::function<void()> step);

    QPainterPath path_x;
    QPainterPath path_y;
    QPainterPath path_z;
    QPainterPath path_bar;
    QImage offscreenRep;
    double posPlaying = -1;
    bool _triggerGSen = false;
    MainThreadSteps *_mainThread;
};
