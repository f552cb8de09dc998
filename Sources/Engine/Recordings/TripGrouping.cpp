#include "TripGrouping.h"

#include "RecFileNameTime.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

// A recording's times, each converted once: comparisons then cost no time-zone lookups.
struct Timed {
    int index;
    qint64 wall;   // orders the recordings as their names do
    qint64 start;  // milliseconds since the epoch
    qint64 end;
};

struct Building {
    int first;  // into timed: the recording the trip starts with
    qint64 start;
    qint64 end;
    qint64 lastEnd;  // where the chain's last recording ends
    QList<int> chain;
    QList<int> events;
};

qint64 wallOf(const TripRecording &recording)
{
    if (recording.wall != kNoWallTime)
        return recording.wall;
    // The start's own wall-clock reading, which a local QDateTime keeps without a zone lookup.
    const QDateTime wall(recording.start.date(), recording.start.time(), Qt::UTC);
    return wall.toMSecsSinceEpoch();
}

}  // namespace

QList<Trip> groupTrips(const QList<TripRecording> &recordings)
{
    std::vector<Timed> timed;
    timed.reserve(size_t(recordings.size()));
    for (int i = 0; i < recordings.size(); ++i) {
        const TripRecording &r = recordings[i];
        if (!r.start.isValid() || !(r.seconds > 0))
            continue;
        const qint64 start = r.start.toMSecsSinceEpoch();
        timed.push_back({i, wallOf(r), start, start + qint64(std::llround(r.seconds * 1000))});
    }
    // In the order of the names, which a zone's skipped or repeated hour does not change.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed &a, const Timed &b) { return a.wall < b.wall; });

    std::vector<Building> trips;
    std::vector<int> lateEvents;  // into timed
    // Per folder, its chains by where their last recording ends: a recording joins the first
    // chain made (the lowest index) among those that end within kTripJoinSeconds of its start.
    QHash<QString, std::multimap<qint64, int>> chainEnds;
    const qint64 join = qint64(kTripJoinSeconds * 1000);
    for (int t = 0; t < int(timed.size()); ++t) {
        const Timed &recording = timed[size_t(t)];
        const TripRecording &source = recordings[recording.index];
        std::multimap<qint64, int> &ends = chainEnds[source.folder];
        auto joined = ends.end();
        for (auto it = ends.lower_bound(recording.start - join); it != ends.end() && it->first <= recording.start + join; ++it) {
            if (joined == ends.end() || it->second < joined->second)
                joined = it;
        }
        if (joined != ends.end()) {
            const int index = joined->second;
            ends.erase(joined);
            Building &trip = trips[size_t(index)];
            trip.chain.append(recording.index);
            trip.lastEnd = recording.end;
            trip.end = std::max(trip.end, recording.end);
            ends.emplace(trip.lastEnd, index);
        } else if (source.isEvent) {
            lateEvents.push_back(t);
        } else {
            ends.emplace(recording.end, int(trips.size()));
            trips.push_back({t, recording.start, recording.end, recording.end, {recording.index}, {}});
        }
    }
    // Trips by start; events are placed once every chain is whole, so one that starts before a
    // drive's later parts are seen still finds it: the first trip by start that holds it.
    std::stable_sort(trips.begin(), trips.end(), [](const Building &a, const Building &b) { return a.start < b.start; });
    std::stable_sort(lateEvents.begin(), lateEvents.end(),
                     [&](int a, int b) { return timed[size_t(a)].start < timed[size_t(b)].start; });
    // An event that falls in no drive is a trip of its own, which later events may fall in: it
    // comes after every drive in the search, as it was made after them.
    const size_t drives = trips.size();
    std::set<int> live;  // trips that start before the event, drives by start then lone events, minus ended ones
    size_t next = 0;
    for (const int t : lateEvents) {
        const Timed &event = timed[size_t(t)];
        while (next < drives && trips[next].start <= event.start)
            live.insert(int(next++));
        // A trip that ends before this event's start ended before every later one's too: an
        // event only lengthens a trip it falls inside.
        while (!live.empty() && trips[size_t(*live.begin())].end <= event.start)
            live.erase(live.begin());
        if (!live.empty()) {
            Building &inside = trips[size_t(*live.begin())];
            inside.events.append(event.index);
            inside.end = std::max(inside.end, event.end);
        } else {
            live.insert(int(trips.size()));
            trips.push_back({t, event.start, event.end, event.end, {event.index}, {}});
        }
    }
    std::stable_sort(trips.begin(), trips.end(), [&](const Building &a, const Building &b) {
        return timed[size_t(a.first)].wall < timed[size_t(b.first)].wall;
    });

    QList<Trip> result;
    result.reserve(int(trips.size()));
    for (const Building &b : trips) {
        const QDateTime &start = recordings[timed[size_t(b.first)].index].start;
        result.append(Trip{start, start.addMSecs(b.end - b.start), timed[size_t(b.first)].wall, b.chain, b.events});
    }
    return result;
}
