/*
 * Answers questions put to the SQLite index. A find goes to events, fixes or recordings by the
 * filters that are set, and each path collects moments with a matching list of trip ids, -1
 * standing for no trip. Those two lists must stay in step until fillTrips turns the ids into trip
 * times as the last step. Reading routes is a separate path: it unpacks stored points, cuts them
 * to the span asked for and thins them when a coarser step is wanted.
 */
#include "ArchiveIndex.h"

#include "ArchiveIndexQuery.h"
#include "ArchiveRoutePoints.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <tuple>

// The index's reading side: the finds and the routes.

using archive_index_detail::Query;

namespace {

constexpr double kMetresPerDegree = 111320.0;
// Fixes of one trip found less than this apart belong to one pass by the place.
constexpr double kPassGapSeconds = 30.0;

// Great-circle distance by the haversine formula; all four arguments are degrees.
double distanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    const double toRad = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * toRad;
    const double dLon = (lon2 - lon1) * toRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * toRad) * std::cos(lat2 * toRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift the root a hair above 1, where asin gives NaN; the min holds it at 1.
    return 2 * 6371008.8 * std::asin(std::min(1.0, std::sqrt(a)));
}

// Points on an edge count as inside. West has to be no greater than east, or nothing matches.
bool inBox(const ArchiveQuery::Box &box, double lat, double lon)
{
    return lat >= box.south && lat <= box.north && lon >= box.west && lon <= box.east;
}

// The place filters of a query as one box to look in, and the exact test of a point.
struct PlaceFilter {
    ArchiveQuery::Box bounds{-90, -180, 90, 180};
    // False when the query names no place. Callers then skip the place test, which matters for
    // events that have no position.
    bool any = false;

    // With both a circle and a box given, bounds ends up as their overlap, so the circle has to be
    // worked out first.
    explicit PlaceFilter(const ArchiveQuery &query) : _query(query)
    {
        if (query.near) {
            const auto &n = *query.near;
            const double dLat = n.metres / kMetresPerDegree;
            // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees 1000 m
            // spans about 0.018 degrees of longitude but 0.009 of latitude. The floor of 0.01
            // keeps the division finite at the poles.
            const double dLon = n.metres / (kMetresPerDegree * std::max(0.01, std::cos(n.latitude * M_PI / 180.0)));
            bounds = {n.latitude - dLat, n.longitude - dLon, n.latitude + dLat, n.longitude + dLon};
            any = true;
        }
        if (query.box) {
            const auto &b = *query.box;
            bounds = {std::max(bounds.south, b.south), std::max(bounds.west, b.west), std::min(bounds.north, b.north),
                      std::min(bounds.east, b.east)};
            any = true;
        }
    }
    // A point must pass both filters when both are set. The circle is measured by distance here,
    // since bounds also takes in corners that lie outside it.
    bool contains(double lat, double lon) const
    {
        if (_query.near && distanceMetres(lat, lon, _query.near->latitude, _query.near->longitude) > _query.near->metres)
            return false;
        return !_query.box || inBox(*_query.box, lat, lon);
    }

private:
    // Held by reference, so the query must outlive the filter.
    const ArchiveQuery &_query;
};

}  // namespace

// Expects tripIds to match moments index for index. A moment with a negative id, or with a trip
// that has no row, keeps its trip times as they were.
void ArchiveIndex::fillTrips(QVector<ArchiveMoment> &moments, const QVector<int64_t> &tripIds)
{
    // Trips already looked up, so many moments of one trip cost one query.
    QHash<int64_t, std::pair<int64_t, int64_t>> known;
    for (int i = 0; i < moments.size(); ++i) {
        const int64_t id = tripIds[i];
        if (id < 0)
            continue;
        auto it = known.constFind(id);
        if (it == known.constEnd()) {
            // Made anew for each lookup: its destructor resets the statement, which SQLite
            // requires before the next bind.
            Query q(statement("SELECT start_ms, end_ms FROM trips WHERE id = ?1"));
            if (!q.ok() || q.bind(1, id).step() != SQLITE_ROW)
                continue;
            it = known.insert(id, {q.integer(0), q.integer(1)});
        }
        moments[i].tripStartMs = it->first;
        moments[i].tripEndMs = it->second;
    }
}

// The event filter is tested first because findEvents also applies place and speed itself. Time
// bounds alone lead to whole recordings.
QVector<ArchiveMoment> ArchiveIndex::find(const ArchiveQuery &query)
{
    if (!query.event.isEmpty())
        return findEvents(query);
    if (query.near || query.box || query.speedOverKmh)
        return findFixes(query);
    return findRecordings(query);
}

// Works in two passes: the first reads the events by time and kind, the second gives each one a
// position and speed and only then can test those filters.
QVector<ArchiveMoment> ArchiveIndex::findEvents(const ArchiveQuery &query)
{
    QVector<ArchiveMoment> moments;
    QVector<int64_t> tripIds;
    QVector<int64_t> recordingIds;
    {
        // An unset filter is bound as NULL, which turns its condition off. An event without a time
        // fails any time bound that is set, and otherwise sorts last.
        Query q(statement("SELECT e.offset, e.kind, e.g, e.time_ms, r.id, r.path, r.trip_id"
                          " FROM events e JOIN recordings r ON r.id = e.recording_id"
                          " WHERE (?1 IS NULL OR e.time_ms >= ?1) AND (?2 IS NULL OR e.time_ms <= ?2)"
                          " AND (?3 IS NULL OR e.kind = ?3)"
                          " ORDER BY e.time_ms IS NULL, e.time_ms, r.path, e.offset"));
        if (!q.ok())
            return moments;
        q.bind(1, query.fromMs).bind(2, query.toMs).bind(3, query.event);
        while (q.step() == SQLITE_ROW) {
            ArchiveMoment m;
            m.offset = q.real(0);
            m.event = q.text(1);
            m.g = q.real(2);
            m.timeMs = q.optionalInteger(3);
            recordingIds.append(q.integer(4));
            m.path = q.text(5);
            tripIds.append(q.isNull(6) ? -1 : q.integer(6));
            moments.append(m);
        }
    }
    const PlaceFilter place(query);
    QVector<ArchiveMoment> kept;
    QVector<int64_t> keptTrips;
    for (int i = 0; i < moments.size(); ++i) {
        ArchiveMoment &m = moments[i];
        // The event's place and speed are those of the recording's fix nearest to it.
        Query q(statement("SELECT latitude, longitude, speed_kmh FROM fixes WHERE recording_id = ?1"
                          " ORDER BY abs(offset - ?2) LIMIT 1"));
        // An event at 12.4 s with fixes at 12.0 and 13.0 takes the one at 12.0. However far off
        // the nearest fix is, it is used; a recording without fixes gives none.
        if (q.ok() && q.bind(1, recordingIds[i]).bind(2, m.offset).step() == SQLITE_ROW) {
            m.latitude = q.real(0);
            m.longitude = q.real(1);
            m.speedKmh = q.real(2);
        }
        // An event without a position cannot satisfy a place filter, but is kept when there is
        // none.
        if (place.any && (!m.latitude || !place.contains(*m.latitude, *m.longitude)))
            continue;
        // Strictly over: a speed equal to the limit is dropped, as is an unknown one.
        if (query.speedOverKmh && (!m.speedKmh || *m.speedKmh <= *query.speedOverKmh))
            continue;
        kept.append(m);
        keptTrips.append(tripIds[i]);
    }
    fillTrips(kept, keptTrips);
    return kept;
}

// Rows come in time order with trips possibly interleaved, so one running pass is held per trip.
// Matching fixes at 0, 10 and 50 s of a trip make two passes, as the last gap of 40 s exceeds
// kPassGapSeconds.
QVector<ArchiveMoment> ArchiveIndex::findFixes(const ArchiveQuery &query)
{
    const PlaceFilter place(query);
    const char *const byPlace =
        "SELECT f.recording_id, f.time_ms, f.offset, f.latitude, f.longitude, f.speed_kmh, r.path, r.trip_id"
        " FROM fixes_place p JOIN fixes f ON f.id = p.id JOIN recordings r ON r.id = f.recording_id"
        " WHERE p.max_lat >= ?1 AND p.min_lat <= ?2 AND p.max_lon >= ?3 AND p.min_lon <= ?4"
        " AND (?5 IS NULL OR f.time_ms >= ?5) AND (?6 IS NULL OR f.time_ms <= ?6)"
        " AND (?7 IS NULL OR f.speed_kmh > ?7) ORDER BY f.time_ms";
    // Keeps the numbers ?5 to ?7 of the other text so one bind line serves both. The speed has no
    // NULL escape here: find only comes this way without a place when a speed is set.
    const char *const bySpeed =
        "SELECT f.recording_id, f.time_ms, f.offset, f.latitude, f.longitude, f.speed_kmh, r.path, r.trip_id"
        " FROM fixes f JOIN recordings r ON r.id = f.recording_id"
        " WHERE (?5 IS NULL OR f.time_ms >= ?5) AND (?6 IS NULL OR f.time_ms <= ?6)"
        " AND f.speed_kmh > ?7 ORDER BY f.time_ms";

    // A pass by the place (or above the speed) is one moment: the fix nearest the point asked
    // for, else the pass's first.
    struct Pass {
        ArchiveMoment best;
        // Metres from the point asked for, or 0 throughout when there is none, so the first fix is
        // never replaced.
        double bestDistance = 0;
        // Time of the latest fix in the pass, not of the best one; the gap is measured from it.
        int64_t lastMs = 0;
        int64_t trip = -1;
    };
    QHash<int64_t, Pass> open;  // by trip, or by recording (negated) outside trips
    QVector<ArchiveMoment> moments;
    QVector<int64_t> tripIds;
    const auto close = [&](const Pass &pass) {
        moments.append(pass.best);
        tripIds.append(pass.trip);
    };

    Query q(statement(place.any ? byPlace : bySpeed));
    if (!q.ok())
        return moments;
    if (place.any)
        q.bind(1, place.bounds.south).bind(2, place.bounds.north).bind(3, place.bounds.west).bind(4, place.bounds.east);
    q.bind(5, query.fromMs).bind(6, query.toMs).bind(7, query.speedOverKmh);
    while (q.step() == SQLITE_ROW) {
        const double lat = q.real(3);
        const double lon = q.real(4);
        // The SQL only narrows to the bounding box, whose corners reach beyond the circle.
        if (place.any && !place.contains(lat, lon))
            continue;
        const int64_t trip = q.isNull(7) ? -1 : q.integer(7);
        // Recording 7 gives -8 and recording 0 gives -1, so these keys cannot meet a trip id,
        // which is 0 or more.
        const int64_t key = trip >= 0 ? trip : -1 - q.integer(0);
        ArchiveMoment m;
        m.timeMs = q.integer(1);
        m.offset = q.real(2);
        m.latitude = lat;
        m.longitude = lon;
        m.speedKmh = q.real(5);
        m.path = q.text(6);
        const double distance = query.near ? distanceMetres(lat, lon, query.near->latitude, query.near->longitude) : 0;

        auto it = open.find(key);
        // Only matching fixes count towards the gap, and one of exactly 30 s still continues the
        // pass.
        if (it != open.end() && (*m.timeMs - it->lastMs) / 1000.0 > kPassGapSeconds) {
            close(*it);
            open.erase(it);
            // The erased iterator is no longer valid; pointing it at the end lets the next test
            // start a new pass with this fix.
            it = open.end();
        }
        if (it == open.end()) {
            open.insert(key, {m, distance, *m.timeMs, trip});
            continue;
        }
        it->lastMs = *m.timeMs;
        // On equal distance the earlier fix stays.
        if (distance < it->bestDistance) {
            it->best = m;
            it->bestDistance = distance;
        }
    }
    // Passes still running when the rows end have not been closed yet.
    for (const Pass &pass : std::as_const(open))
        close(pass);

    // Passes were added in the order they closed, and the last ones in hash order. Sorting indices
    // instead of moments lets the trip ids be moved the same way.
    QVector<int> order(moments.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Each moment here took its time from a fix, so timeMs can be dereferenced. The path settles
    // equal times.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::tie(*moments[a].timeMs, moments[a].path) < std::tie(*moments[b].timeMs, moments[b].path);
    });
    QVector<ArchiveMoment> sorted;
    QVector<int64_t> sortedTrips;
    for (int i : order) {
        sorted.append(moments[i]);
        sortedTrips.append(tripIds[i]);
    }
    fillTrips(sorted, sortedTrips);
    return sorted;
}

QVector<ArchiveMoment> ArchiveIndex::findRecordings(const ArchiveQuery &query)
{
    QVector<ArchiveMoment> moments;
    QVector<int64_t> tripIds;
    {
        // Selects recordings that overlap the span, not just those starting in it: one that starts
        // 20 s before fromMs and lasts 60 s is found. Without a start time a recording matches
        // only an open span, and sorts last.
        Query q(statement("SELECT path, start_ms, seconds, trip_id FROM recordings"
                          " WHERE (?1 IS NULL OR start_ms + CAST(seconds * 1000 AS INTEGER) >= ?1)"
                          " AND (?2 IS NULL OR start_ms <= ?2)"
                          " ORDER BY start_ms IS NULL, start_ms, path"));
        if (!q.ok())
            return moments;
        q.bind(1, query.fromMs).bind(2, query.toMs);
        while (q.step() == SQLITE_ROW) {
            ArchiveMoment m;
            m.path = q.text(0);
            const std::optional<int64_t> start = q.optionalInteger(1);
            // A recording already running at fromMs is entered there: start 1000000 and fromMs
            // 1030000 give offset 30 and time 1030000.
            if (start && query.fromMs && *query.fromMs > *start)
                m.offset = (*query.fromMs - *start) / 1000.0;
            if (start)
                m.timeMs = *start + int64_t(std::llround(m.offset * 1000));
            tripIds.append(q.isNull(3) ? -1 : q.integer(3));
            moments.append(m);
        }
    }
    fillTrips(moments, tripIds);
    return moments;
}

// Both ends of the span are inclusive. A negative step counts as 0, which leaves the stored points
// as they are.
QVector<ArchiveRoute> ArchiveIndex::routes(int64_t fromMs, int64_t toMs, double stepSeconds)
{
    QVector<ArchiveRoute> result;
    const int64_t stepMs = std::max<int64_t>(0, std::llround(stepSeconds * 1000));
    Query q(statement("SELECT r.path, t.points FROM routes t JOIN recordings r ON r.id = t.recording_id"
                      " WHERE t.first_ms <= ?2 AND t.last_ms >= ?1 ORDER BY t.first_ms, t.recording_id"));
    if (!q.ok())
        return result;
    q.bind(1, fromMs).bind(2, toMs);
    while (q.step() == SQLITE_ROW) {
        QVector<ArchiveFix> fixes = q.points(1);
        if (fixes.isEmpty())
            continue;
        // A recording the span cuts keeps the part inside it.
        if (fixes.first().timeMs < fromMs || fixes.last().timeMs > toMs) {
            fixes.erase(std::remove_if(fixes.begin(), fixes.end(),
                                       [&](const ArchiveFix &f) { return f.timeMs < fromMs || f.timeMs > toMs; }),
                        fixes.end());
        }
        // A route can overlap the span yet have no point in it: points at 0 and 5000 ms with a
        // span of 1000 to 4000.
        if (fixes.isEmpty())
            continue;
        // Stored points were already thinned to kStoredStepMs, so a step of 3 s returns them
        // unchanged and one of 30 s thins them further.
        result.append({q.text(0), stepMs > archive_route::kStoredStepMs ? archive_route::thinned(fixes, stepMs) : fixes});
    }
    return result;
}
