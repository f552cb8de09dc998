#pragma once

#include "Annotation.h"
#include "UserData.h"

#include <QList>

// A point of the route as the map draws it and a click on it seeks: where, how fast (knots) and
// when, in seconds from the start of the recording.
struct RouteFix {
    MapCoordinate at;
    double knots = 0;
    double seconds = 0;
};

// The valid fixes ("A") of a recording's GPS list, in order. Samples carry no time; like the
// read-outs, sample i of n stands for the recording from i/n of its length on, so that is when
// its fix was taken.
QList<RouteFix> routeFixesFromSamples(const QList<UserDataPtr> &samples, double lengthSeconds);
