#pragma once

#include "UserData.h"

#include <QDateTime>
#include <QList>
#include <QMap>

// A moment worth jumping to, found in a recording's telemetry.
struct TelemetryMarker {
    enum class Kind { jolt, hardBraking };
    Kind kind = Kind::jolt;
    double seconds = 0;  // from the recording's start
    double g = 0;        // how hard: the jolt's or the braking's peak, in g
};

// A jolt is a G-sensor sample that strays this far from the resting 1 g (straight down). Cornering,
// braking and rough roads stay well below it (a few tenths of a g); a pothole, a kerb or a knock
// reaches it: the sample card's parking knock (0.9 g) stays under it, its collision (3 g) not.
constexpr double kJoltG = 1.0;
// Braking harder than this (from one GPS second to the next) is hard braking; ordinary stops
// stay around 0.1 to 0.3 g.
constexpr double kHardBrakingG = 0.4;
// Samples above the threshold closer than this to the last form one marker, at their peak.
constexpr double kMarkerMergeSeconds = 1.0;

// The samples are evenly spread over the recording's seconds.
QList<TelemetryMarker> joltMarkers(const QList<UserDataPtr> &gsensor, double seconds);
// The fixes keyed by time, as the catalogue files them; speeds in knots.
QList<TelemetryMarker> hardBrakingMarkers(const QMap<QDateTime, UserDataPtr> &track, const QDateTime &start);
