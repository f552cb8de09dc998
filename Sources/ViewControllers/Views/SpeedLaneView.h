#pragma once

#include "SpeedLaneDisplay.h"
#include "SpeedProfile.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class MainThreadSteps;

// The speed of what plays over its whole length (a trip's recordings at their places on the
// play clock), in the speed unit of the read-outs, with a bar at
// the playback position that moves as the G-sensor graph's does. The lane itself (scale, speed
// line, its top value and unit) is rendered once into an image of the view's size, again only
// when the speeds, the unit or the size change; a move of the bar paints that image and the bar.
// A recording without a valid fix shows an empty lane that says "No GPS".
class SpeedLaneView : public QWidget, public SpeedLaneDisplay {
    Q_OBJECT
public:
    static constexpr int kGap = 5;

    explicit SpeedLaneView(QWidget *parent = nullptr);

    void initWithSpeeds(const TelemetryTrack &fixes) override;
    // One recording's fixes over the whole lane.
    void initWithSpeeds(const std::optional<QList<UserDataPtr>> &fixes);
    void drawSpeedLane(double position) override;
    void clearSpeedLane() override;

    // Renders the lane again when the unit is not the one shown.
    void setSpeedUnit(SpeedUnit unit);
    SpeedUnit speedUnit() const { return _unit; }

    const SpeedProfile &profile() const { return _profile; }
    bool isLoaded() const { return _loaded; }
    double playingPosition() const { return _position; }
    // How many times the lane was rendered anew (not the bar); a repaint for the same state
    // renders nothing.
    int renderCount() const { return _renders; }
    // The horizontal pixel of a position from 0 to 1 in a view width wide.
    static double xOfPosition(double position, int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load(const SpeedProfile &profile);
    void renderLane();
    bool runsOnMainThread(std::function<void()> step);

    SpeedProfile _profile;
    SpeedUnit _unit = SpeedUnit::mph;
    bool _loaded = false;
    double _position = -1;
    QImage _lane;
    bool _laneStale = true;
    int _renders = 0;
    MainThreadSteps *_mainThread;
};
