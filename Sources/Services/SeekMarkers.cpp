/*
 * Merges telemetry moments and event recordings into one list sorted by play time, and finds the
 * neighbours of a position in it. Both searches stop at the first match, so they rely on that
 * order.
 */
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
    // A single recording is a list of one span, so both forms share the same merge and sort.
    return findSeekMarkers(telemetry, recordings, QVector<ClockSpan>{{start, 0, seconds}});
}

QList<SeekMarker> findSeekMarkers(const QList<TelemetryMarker> &telemetry, const QVector<Media> &recordings,
                                  const QVector<ClockSpan> &spans)
{
    QList<SeekMarker> markers;
    for (const TelemetryMarker &moment : telemetry) {
        const auto kind = moment.kind == TelemetryMarker::Kind::jolt ? SeekMarker::Kind::jolt : SeekMarker::Kind::hardBraking;
        markers.append({kind, moment.seconds, moment.g});
    }
    for (const Media &media : recordings) {
        if (!isEventRecording(media))
            continue;
        // A recording whose date has no time on the play clock gets no marker.
        if (const std::optional<double> at = clockTimeOf(spans, media.date()))
            markers.append({SeekMarker::Kind::event, *at, 0});
    }
    // Stable, so at equal times telemetry markers stay ahead of event markers.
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
        // With markers at 10 and 20, position 20.3 gives 10, since 20 is not below 19.8; position
        // 20.6 gives 20.
        if (it->seconds < position - kMarkerPassedSeconds)
            return it->seconds;
    }
    return std::nullopt;
}
