#pragma once

#include "TelemetryTrack.h"

// What the playback service needs of the G-sensor graph. Callable from any thread: the view
// carries the drawing out on the main thread.
class GSensorDisplay {
public:
    virtual ~GSensorDisplay() = default;

    // Loads the samples of what plays, each at its place on the play clock (none keeps the
    // chart as it is), and activates the position bar, hidden until the first drawGSensor.
    virtual void initWithGSensor(const TelemetryTrack &samples) = 0;
    // Moves the bar to this fraction of the play clock's length, when a trace is loaded.
    virtual void drawGSensor(double position) = 0;
    // Blanks the chart and hides the bar until the next initWithGSensor.
    virtual void clearWithGSensor() = 0;
};
