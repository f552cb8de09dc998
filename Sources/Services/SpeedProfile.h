#pragma once

#include "SpeedUnit.h"
#include "TelemetryTrack.h"
#include "UserData.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cmath>
#include <limits>
#include <optional>

// A recording's or a trip's speed over time, as the speed lane draws it: one entry per GPS
// sample, in knots, and no number (NaN) where the sample has no valid fix, each at its place on
// the play clock. Samples carry no time; like the read-outs (PlaybackService::sampleIndex),
// sample i of a recording's n is taken to cover the fraction [i/n, (i+1)/n) of that recording,
// so it is drawn at the middle of that span.
class SpeedProfile {
public:
    SpeedProfile() = default;
    // One recording's samples over the whole length.
    explicit SpeedProfile(const std::optional<QList<UserDataPtr>> &samples);
    // Samples placed on the clock (trackOnClock).
    explicit SpeedProfile(const TelemetryTrack &track);

    // No valid fix at all: the lane says so instead of drawing a line.
    bool hasGps() const;
    int size() const { return _knots.size(); }
    // Every sample's speed in unit; NaN where it has no fix.
    QVector<double> speeds(SpeedUnit unit) const;
    // Where sample i stands along what plays, from 0 to 1.
    double position(int i) const { return _places[i]; }
    // The line runs from sample i - 1 to sample i (when both have a fix): no recording without
    // samples lies between them.
    bool joined(int i) const { return _joined[i]; }
    // The top of the lane's scale in unit: the fastest speed rounded up to the next 20, and at
    // least 20, so a crawl is not drawn as if it were a dash.
    double scaleTop(SpeedUnit unit) const;

    static double fromKnots(double knots, SpeedUnit unit);
    // "km/h" or "mph".
    static QString unitName(SpeedUnit unit);

    bool operator==(const SpeedProfile &other) const;

private:
    static double knotsOf(const UserDataPtr &sample);

    QVector<double> _knots;
    QVector<double> _places;
    QVector<bool> _joined;
};

// The colour of a speed on the route and the lane, as "#rrggbb": green at a standstill, yellow at
// 60 km/h, red from 120 km/h on, blending evenly in between (the scale is in km/h whatever unit
// the read-outs use, so a road keeps its colour when the unit changes).
QString speedColourName(double knots);
