/*
 * Converts wall-clock moments to play-clock times and lays samples out as fractions of that clock,
 * relying on the spans coming in playing order.
 */
#include "TelemetryTrack.h"

std::optional<double> clockTimeOf(const QVector<ClockSpan> &spans, const QDateTime &moment)
{
    if (!moment.isValid())
        return std::nullopt;
    bool before = false;
    for (const ClockSpan &span : spans) {
        if (!span.recTime.isValid() || !(span.length > 0))
            continue;
        // With 60 s recordings started at 10:00 and 10:02, 10:01:30 is 90 s into the first and -30
        // s into the second, so the second's start is returned.
        const double into = span.recTime.msecsTo(moment) / 1000.0;
        if (into < 0) {
            // Later than a recording before this one, but earlier than this one: a gap.
            if (before)
                return span.start;
            continue;
        }
        if (into < span.length)
            return span.start + into;
        before = true;
    }
    return std::nullopt;
}

TelemetryTrack trackOnClock(const QVector<SpanSamples> &spans, double total)
{
    TelemetryTrack track;
    if (!(total > 0))
        return track;
    bool lastHadSamples = false;
    for (const SpanSamples &span : spans) {
        const int n = span.samples.size();
        for (int i = 0; i < n; ++i) {
            // Of three samples in a span from 60 to 120, the first stands at 70.
            const double at = span.start + span.length * (i + 0.5) / n;
            track.append({span.samples[i], at / total, i > 0 || lastHadSamples});
        }
        lastHadSamples = n > 0;
    }
    return track;
}
