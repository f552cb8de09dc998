#pragma once

#include "Media.h"
#include "TelemetryMarkers.h"

#include <QDateTime>
#include <QList>
#include <QVector>

#include <optional>

// A moment the seek bar marks in the recording that plays.
struct SeekMarker {
    enum class Kind { event, jolt, hardBraking };
    Kind kind = Kind::event;
    double seconds = 0;  // from the recording's start
    double g = 0;        // a jolt's or a braking's peak; 0 for an event recording
};

// The telemetry's markers and one for each event recording of the list that starts within the
// recording (start, seconds long; an event recording marks itself at 0), in time order.
QList<SeekMarker> findSeekMarkers(const QList<TelemetryMarker> &telemetry, const QVector<Media> &recordings,
                                  const QDateTime &start, double seconds);

// A jump back from less than this after a marker goes to the one before it: playing on from a
// marker just jumped to, the user means an earlier one, not the same again.
constexpr double kMarkerPassedSeconds = 0.5;
// The time of the first marker after position; none past the last.
std::optional<double> nextMarker(const QList<SeekMarker> &markers, double position);
// The time of the last marker more than kMarkerPassedSeconds before position; none before the first.
std::optional<double> previousMarker(const QList<SeekMarker> &markers, double position);
