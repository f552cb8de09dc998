#include "TelemetryMarkers.h"

#include "SpeedUnits.h"

#include <cmath>

namespace {

constexpr double kGravity = 9.80665;

// Adds a moment above its threshold: close to the last marker of its kind it only raises that
// marker's peak (and moves it there).
void addMoment(QList<TelemetryMarker> &markers, TelemetryMarker::Kind kind, double seconds, double g)
{
    if (!markers.isEmpty() && seconds - markers.last().seconds <= kMarkerMergeSeconds) {
        TelemetryMarker &last = markers.last();
        if (g > last.g) {
            last.g = g;
            last.seconds = seconds;
        }
        return;
    }
    markers.append({kind, seconds, g});
}

}  // namespace

QList<TelemetryMarker> joltMarkers(const QList<UserDataPtr> &gsensor, double seconds)
{
    QList<TelemetryMarker> markers;
    if (gsensor.isEmpty() || !(seconds > 0))
        return markers;
    const double step = seconds / gsensor.size();
    for (int i = 0; i < gsensor.size(); ++i) {
        const UserData &sample = *gsensor[i];
        const double g = std::hypot(sample.gsensorX, sample.gsensorY, sample.gsensorZ - 1.0);
        if (g >= kJoltG)
            addMoment(markers, TelemetryMarker::Kind::jolt, i * step, g);
    }
    return markers;
}

QList<TelemetryMarker> hardBrakingMarkers(const QMap<QDateTime, UserDataPtr> &track, const QDateTime &start)
{
    QList<TelemetryMarker> markers;
    if (!start.isValid())
        return markers;
    for (auto it = track.constBegin(); it != track.constEnd() && std::next(it) != track.constEnd(); ++it) {
        const auto next = std::next(it);
        const double interval = it.key().msecsTo(next.key()) / 1000.0;
        // A gap in the fixes says nothing about how the car slowed down within it.
        if (interval <= 0 || interval > 2.0)
            continue;
        const double slowing = (it.value()->gpsSpeed - next.value()->gpsSpeed) * kKnotInMetresPerSecond / interval;
        const double g = slowing / kGravity;
        if (g >= kHardBrakingG)
            addMoment(markers, TelemetryMarker::Kind::hardBraking, start.msecsTo(next.key()) / 1000.0, g);
    }
    return markers;
}
