#pragma once

#include "SpeedUnit.h"
#include "UserData.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cmath>
#include <limits>
#include <optional>

// A recording's speed over time, as the speed lane draws it: one entry per GPS sample, in
// knots, and no number (NaN) where the sample has no valid fix. Samples carry no time; like the
// read-outs (PlaybackService::sampleIndex), sample i of n is taken to cover the fraction
// [i/n, (i+1)/n) of the recording, so it is drawn at the middle of that span.
class SpeedProfile {
public:
    SpeedProfile() = default;
    explicit SpeedProfile(const std::optional<QList<UserDataPtr>> &samples);

    // No valid fix at all: the lane says so instead of drawing a line.
    bool hasGps() const;
    int size() const { return _knots.size(); }
    // Every sample's speed in unit; NaN where it has no fix.
    QVector<double> speeds(SpeedUnit unit) const;
    // Where sample i stands along the recording, from 0 to 1.
    double position(int i) const { return (i + 0.5) / _knots.size(); }
    // The top of the lane's scale in unit: the fastest speed rounded up to the next 20, and at
    // least 20, so a crawl is not drawn as if it were a dash.
    double scaleTop(SpeedUnit unit) const;

    static double fromKnots(double knots, SpeedUnit unit);
    // "km/h" or "mph".
    static QString unitName(SpeedUnit unit);

    bool operator==(const SpeedProfile &other) const;

private:
    QVector<double> _knots;
};

// The colour of a speed on the route and the lane, as "#rrggbb": green at a standstill, yellow at
// 60 km/h, red from 120 km/h on, blending evenly in between (the scale is in km/h whatever unit
// the read-outs use, so a road keeps its colour when the unit changes).
QString speedColourName(double knots);
