#include "SeekMarkers.h"

#include <algorithm>

namespace {

bool isEventRecording(const Media &media)
{
    const std::optional<MediaType> type = media.type();
    return type == MediaType::event || type == MediaType::parkingEvent;
}

}  // namespace

QList<SeekMarker> findSeekMarkers(const QList<TelemetryMarker> &telemetry, const QVector<Media> &recordings,
                                  const QDateTime &start, double seconds)
{
    QList<SeekMarker> markers;
    for (const TelemetryMarker &moment : telemetry) {
        const auto kind = moment.kind == TelemetryMarker::Kind::jolt ? SeekMarker::Kind::jolt : SeekMarker::Kind::hardBraking;
        markers.append({kind, moment.seconds, moment.g});
    }
    if (start.isValid() && seconds > 0) {
        for (const Media &media : recordings) {
            if (!isEventRecording(media) || !media.date().isValid())
                continue;
            const double at = start.msecsTo(media.date()) / 1000.0;
            if (at >= 0 && at < seconds)
                markers.append({SeekMarker::Kind::event, at, 0});
        }
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const SeekMarker &a, const SeekMarker &b) { return a.seconds < b.seconds; });
    return markers;
}

std::optional<double> nextMarker(const QList<SeekMarker> &markers, double position)
{
    for (const SeekMarker &marker : markers) {
        if (marker.seconds > position)
            return marker.seconds;
    }
    return std::nullopt;
}

std::optional<double> previousMarker(const QList<SeekMarker> &markers, double position)
{
    for (auto it = markers.crbegin(); it != markers.crend(); ++it) {
        if (it->seconds < position - kMarkerPassedSeconds)
            return it->seconds;
    }
    return std::nullopt;
}
