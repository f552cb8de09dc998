#pragma once

#include "Media.h"
#include "TelemetryMarkers.h"
#include "TelemetryTrack.h"

#include <QDateTime>
#include <QList>
#include <QVector>

#include <optional>

// A moment the seek bar marks in what plays.
struct SeekMarker {
    enum class Kind { event, jolt, hardBraking };
    Kind kind = Kind::event;
    double seconds = 0;  // on the play clock
    double g = 0;        // a jolt's or a braking's peak; 0 for an event recording
};

// The telemetry's markers and one for each event recording of the list that starts within what
// plays, at its time on the play clock (clockTimeOf: a trip's recordings at their own stretches
// of it, whatever the gaps between them; an event recording that plays marks its own start), in
// time order.
QList<SeekMarker> findSeekMarkers(const QList<TelemetryMarker> &telemetry, const QVector<Media> &recordings,
                                  const QVector<ClockSpan> &spans);
// The same for one recording (start, seconds long).
QList<SeekMarker> findSeekMarkers(const QList<TelemetryMarker> &telemetry, const QVector<Media> &recordings,
                                  const QDateTime &start, double seconds);

// A jump back from less than this after a marker goes to the one before it: playing on from a
// marker just jumped to, the user means an earlier one, not the same again.
constexpr double kMarkerPassedSeconds = 0.5;
// The time of the first marker after position; none past the last.
std::optional<double> nextMarker(const QList<SeekMarker> &markers, double position);
// The time of the last marker more than kMarkerPassedSeconds before position; none before the first.
std::optional<double> previousMarker(const QList<SeekMarker> &markers, double position);
