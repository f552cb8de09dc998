#pragma once

#include "UserData.h"

#include <QDateTime>
#include <QList>
#include <QVector>

#include <optional>

// A recording's stretch of the play clock: where it starts and how long it plays there, and the
// wall-clock time it was started at. A trip's recordings follow one another on the clock
// whatever gaps or overlaps their wall-clock times have.
struct ClockSpan {
    QDateTime recTime;
    double start = 0;
    double length = 0;
};

// The play clock's time of a wall-clock moment: in the first recording whose own time covers
// it, or at the start of the next recording when it falls in a gap between two; none before
// the first or from the end of the last on.
std::optional<double> clockTimeOf(const QVector<ClockSpan> &spans, const QDateTime &moment);

// One telemetry sample and where it stands along what plays, from 0 to 1 of the play clock.
struct PlacedSample {
    UserDataPtr sample;
    double place = 0;
    // A line through the samples joins this one to the one before: not the first, and no
    // recording without samples lies between them.
    bool joined = false;
};
using TelemetryTrack = QVector<PlacedSample>;

// One recording's samples of a telemetry list and its stretch of the clock.
struct SpanSamples {
    double start = 0;
    double length = 0;
    QList<UserDataPtr> samples;
};

// Lays each recording's samples over its own stretch of a clock `total` long. Samples carry no
// time: sample i of a recording's n covers [i/n, (i+1)/n) of its stretch, as the read-outs take
// it, and stands at the middle of that.
TelemetryTrack trackOnClock(const QVector<SpanSamples> &spans, double total);
