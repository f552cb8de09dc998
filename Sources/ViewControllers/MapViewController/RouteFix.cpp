/*
 * Turns a recording's GPS samples into timed route points, leaving out null and invalid ones.
 */
#include "RouteFix.h"

QList<RouteFix> routeFixesFromSamples(const QList<UserDataPtr> &samples, double lengthSeconds)
{
    QList<RouteFix> fixes;
    const int n = samples.size();
    for (int i = 0; i < n; ++i) {
        const UserDataPtr &sample = samples[i];
        if (!sample || sample->gpsValid() != QLatin1String("A"))
            continue;
        // i counts skipped samples too: of 4 in 60 s, sample 2 gets 30.
        const double seconds = lengthSeconds > 0 ? lengthSeconds * i / n : 0;
        fixes.append({{sample->getGpsLat(), sample->getGpsLon()}, sample->gpsSpeed, seconds});
    }
    return fixes;
}
