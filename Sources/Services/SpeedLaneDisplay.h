#pragma once

#include "TelemetryTrack.h"

// What the playback service needs of the speed lane. Callable from any thread: the view carries
// the drawing out on the main thread.
class SpeedLaneDisplay {
public:
    virtual ~SpeedLaneDisplay() = default;

    // Loads the GPS samples of what plays, each at its place on the play clock (none, or none
    // valid: the lane says there is no GPS), and activates the position bar, hidden until the
    // first drawSpeedLane.
    virtual void initWithSpeeds(const TelemetryTrack &fixes) = 0;
    // Moves the bar to this fraction of the play clock's length, when speeds are loaded.
    virtual void drawSpeedLane(double position) = 0;
    // Blanks the lane and hides the bar until the next initWithSpeeds.
    virtual void clearSpeedLane() = 0;
};
