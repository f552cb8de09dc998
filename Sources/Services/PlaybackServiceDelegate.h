#pragma once

#include "GSensorDisplay.h"
#include "SpeedLaneDisplay.h"
#include "VideoDisplay.h"
#include "ViewerStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Latitude and longitude in signed decimal degrees.
struct GpsCoordinate {
    double latitude = 0;
    double longitude = 0;
};

// What the playback service needs of the main window. endOfFile comes on the play thread; the
// rest come on the thread that called the service (the main thread, or the window's background
// queue for a forced stop) or from the service's main-thread timers.
class PlaybackServiceDelegate {
public:
    virtual ~PlaybackServiceDelegate() = default;

    // Index 0 shows channel 0 (front), index 1 channel 1 (rear); always both.
    virtual QList<VideoDisplay *> videoViews() const = 0;
    // The G-sensor graph, or null.
    virtual GSensorDisplay *gSensorView() const = 0;
    // The speed lane, or null.
    virtual SpeedLaneDisplay *speedLaneView() const { return nullptr; }
    // playing when playback starts, pauses or resumes; load when it stops.
    virtual void setViewerStatus(ViewerStatus status) = 0;
    // Range of the seek control, in seconds: 0 and the recording's length.
    virtual void progressWithMin(double min, double max) = 0;
    // Current position in seconds.
    virtual void progressWithCurrent(double current) = 0;
    // The G-sensor values of the current sample; progress is position / length.
    virtual void gsenserWithX(const QString &x, const QString &y, const QString &z, double progress) = 0;
    // A new valid GPS fix; speed in knots; latitude and longitude texts may be null.
    virtual void gpsWithTimestamp(const QDateTime &timestamp, double speed, const GpsCoordinate &location,
                                  const QString &latitude, const QString &longitude) = 0;
    // The position that plays has no valid fix (none yet, none in this recording, or no
    // telemetry at all): no place and no speed are known for it.
    virtual void gpsWithoutFix() {}
    // The recording has ended. Called on the play thread.
    virtual void endOfFile() = 0;
};
