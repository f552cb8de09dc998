// A year of driving in an archive index, written through the index's own interface, and the finds
// the window makes on it timed.
//   archive_year_runner make INDEX   writes 1,000 hours (3.6 M fixes) unless INDEX holds them
//   archive_year_runner time INDEX   prints the median times of the finds as JSON
// Two drives a day from home to a place of the day and back, in one-minute recordings with a fix
// a second, a few jolts and brakings on the way.

#include "ArchiveIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr double kHomeLat = 48.8566;
constexpr double kHomeLon = 2.3522;
constexpr double kMetresPerDegree = 111320.0;
constexpr int kDays = 365;
// 1,000 hours over the year: two drives a day of this many one-minute recordings.
constexpr int kMinutesPerDrive = 1000 * 60 / kDays / 2;
const int64_t kYearStartMs = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr int64_t kDayMs = 24 * 3600 * 1000;

struct Point {
    double lat, lon;
};

// Shifts a point by metres north and east on a locally flat earth. A degree of longitude shrinks
// with the cosine of the latitude: at 48.86 degrees it is about 73 km, against 111 km for one of
// latitude.
Point moved(Point p, double north, double east)
{
    return {p.lat + north / kMetresPerDegree, p.lon + east / (kMetresPerDegree * std::cos(p.lat * M_PI / 180))};
}

// The drive of a day: out from home heading for the day's place, wandering as roads do.
bool writeDrive(ArchiveIndex &index, std::mt19937 &random, int day, int drive)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double heading0 = unit(random) * 2 * M_PI;
    // The first drive leaves home along heading0. The second starts 20 km out on its heading0 and
    // faces the opposite way, towards home.
    double heading = drive == 0 ? heading0 : heading0 + M_PI;
    Point at{kHomeLat, kHomeLon};
    if (drive == 1)
        at = moved(at, 20000 * std::cos(heading0), 20000 * std::sin(heading0));
    double kmh = 30;
    // Drives start at 07:00 and 17:00 UTC and last 82 minutes, so the two of a day cannot overlap.
    // Speed, heading and position live outside the loop and carry on from one recording to the
    // next.
    int64_t startMs = kYearStartMs + day * kDayMs + (drive == 0 ? 7 : 17) * 3600 * 1000;
    for (int minute = 0; minute < kMinutesPerDrive; ++minute, startMs += 60000) {
        ArchiveRecording recording;
        // The first path of the year is 2025/01/01/2025-01-01-07h-00m-00s_F_normal.mp4; the rear
        // one differs in _R_ alone.
        recording.path = QStringLiteral("%1/%2_F_normal.mp4")
                             .arg(QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC).toString("yyyy/MM/dd"))
                             .arg(QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC).toString("yyyy-MM-dd-HH'h'-mm'm'-ss's'"));
        recording.rearPath = QString(recording.path).replace("_F_", "_R_");
        recording.startMs = startMs;
        recording.seconds = 60;
        recording.mode = "always";
        recording.channels = 2;
        recording.files = {{recording.path, 60 << 20, startMs + 60000, QString()},
                           {recording.rearPath, 30 << 20, startMs + 60000, QString()}};
        QVector<ArchiveFix> fixes;
        QVector<ArchiveEvent> events;
        for (int s = 0; s < 60; ++s) {
            // A random walk: the speed changes by at most 4 km/h a second and stays within 0 to
            // 130, the heading by at most 0.05 radians. At 36 km/h the point moves 10 m per fix.
            kmh = std::clamp(kmh + (unit(random) - 0.5) * 8, 0.0, 130.0);
            heading += (unit(random) - 0.5) * 0.1;
            const double metres = kmh / 3.6;
            at = moved(at, metres * std::cos(heading), metres * std::sin(heading));
            fixes.append({startMs + s * 1000, double(s), at.lat, at.lon, kmh});
        }
        // About one recording in twenty gets a jolt, and independently one in twenty a braking, at
        // a random second of its minute.
        if (unit(random) < 0.05)
            events.append({"jolt", unit(random) * 60, 1 + unit(random)});
        if (unit(random) < 0.05)
            events.append({"braking", unit(random) * 60, 0.4 + unit(random) * 0.3});
        if (!index.putRecording(recording, fixes, events))
            return false;
    }
    return true;
}

// Fills the index and returns the exit code: 0 when it is made or already full, 1 when it cannot
// be opened or written.
int make(const QString &file)
{
    ArchiveIndex index;
    if (!index.open(file)) {
        std::fprintf(stderr, "archive_year_runner: %s\n", qPrintable(index.lastError()));
        return 1;
    }
    // The full count is 365 days * 2 drives * 82 minutes * 60 fixes = 3,591,600. An index holding
    // that many is left as it is, so a repeated run costs little.
    if (index.counts().value("fixes") >= int64_t(kDays) * 2 * kMinutesPerDrive * 60)
        return 0;
    // A fixed seed, so that another run with the same standard library draws the same year and
    // timings can be compared.
    std::mt19937 random(2025);
    QElapsedTimer clock;
    clock.start();
    QVector<ArchiveTrip> trips;
    for (int day = 0; day < kDays; ++day) {
        // One transaction holds a day's 164 recordings, which spares a commit per recording. If
        // the first drive fails, the second is not tried.
        const bool ok = index.transaction([&] { return writeDrive(index, random, day, 0) && writeDrive(index, random, day, 1); });
        if (!ok) {
            std::fprintf(stderr, "archive_year_runner: %s\n", qPrintable(index.lastError()));
            return 1;
        }
    }
    for (const ArchiveRecording &r : index.recordings()) {
        // Relies on recordings() giving ascending start times. Back-to-back minutes have no gap
        // and stay in one trip; the 17:00 start lies hours after the 08:22 end and opens the next.
        // Up to 2 s between recordings does not split a trip.
        if (trips.isEmpty() || *r.startMs > trips.last().endMs + 2000)
            trips.append({*r.startMs, *r.startMs, {}});
        trips.last().endMs = *r.startMs + 60000;
        trips.last().paths.append(r.path);
    }
    index.setTrips(trips);
    std::fprintf(stderr, "made in %.0f s\n", clock.elapsed() / 1000.0);
    return 0;
}

// Runs the work the given number of times and returns the middle duration, which one slow round,
// such as a cold first one, does not move. Rounds must be at least 1; with 9 the sorted times[4]
// is taken.
template <typename F>
double medianMs(int rounds, F work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Expects an index filled by make(), as the places and dates it asks for come from the same
// constants. The lambdas leave their result sizes in outer variables, so the report shows what the
// finds returned next to their times.
int time(const QString &file)
{
    ArchiveIndex index;
    if (!index.open(file)) {
        std::fprintf(stderr, "archive_year_runner: %s\n", qPrintable(index.lastError()));
        return 1;
    }
    const QHash<QString, int64_t> counts = index.counts();
    // A crossroads 5 km out on one day's way, and home, which every drive passes.
    // Routes keep a fix every 5 s: the fifth is 20 s into the sixth recording of day 100.
    const QVector<ArchiveRoute> day = index.routes(kYearStartMs + 100 * kDayMs, kYearStartMs + 100 * kDayMs + 12 * 3600000, 5);
    // Index 4 is the fifth kept fix, at 4 * 5 = 20 s. value() returns a copy, which the const
    // reference keeps alive, and gives a default fix instead of failing when the route is too
    // short.
    const ArchiveFix &crossing = day.value(5).fixes.value(4);
    int crossingMoments = 0, homeMoments = 0, routeFixes = 0, routeCount = 0;
    ArchiveQuery place;
    place.near = ArchiveQuery::Near{crossing.latitude, crossing.longitude, 100};
    const double placeMs = medianMs(9, [&] { crossingMoments = int(index.find(place).size()); });
    ArchiveQuery home;
    home.near = ArchiveQuery::Near{kHomeLat, kHomeLon, 100};
    const double homeMs = medianMs(5, [&] { homeMoments = int(index.find(home).size()); });
    // Day 150 counted from 0 is 31 May, so the 30 days end as 30 June begins. Routes and jolts
    // share this span.
    const int64_t monthFrom = kYearStartMs + 150 * kDayMs;
    const double monthMs = medianMs(5, [&] {
        const QVector<ArchiveRoute> routes = index.routes(monthFrom, monthFrom + 30 * kDayMs, 5);
        routeCount = int(routes.size());
        // Reset in each round, or the five rounds would add up to five times the month's fixes.
        routeFixes = 0;
        for (const ArchiveRoute &r : routes)
            routeFixes += int(r.fixes.size());
    });
    ArchiveQuery jolts;
    jolts.event = "jolt";
    jolts.fromMs = monthFrom;
    jolts.toMs = monthFrom + 30 * kDayMs;
    int joltCount = 0;
    const double joltMs = medianMs(5, [&] { joltCount = int(index.find(jolts).size()); });

    // 64-bit counts and times go in as double, the number type of JSON in Qt, which is exact up to
    // 2^53.
    QJsonObject report{
        {"recordings", double(counts.value("recordings"))},
        {"fixes", double(counts.value("fixes"))},
        {"events", double(counts.value("events"))},
        {"index_bytes", double(QFileInfo(file).size())},
        {"place", QJsonObject{{"ms", placeMs}, {"moments", crossingMoments}, {"latitude", crossing.latitude},
                              {"longitude", crossing.longitude}}},
        {"home", QJsonObject{{"ms", homeMs}, {"moments", homeMoments}}},
        {"month_routes", QJsonObject{{"ms", monthMs}, {"routes", routeCount}, {"fixes", routeFixes},
                                     {"from_ms", double(monthFrom)}, {"to_ms", double(monthFrom + 30 * kDayMs)}}},
        {"month_jolts", QJsonObject{{"ms", joltMs}, {"moments", joltCount}}},
    };
    std::fputs(QJsonDocument(report).toJson().constData(), stdout);
    return 0;
}

}  // namespace

// Exits with 2 on a wrong command line, apart from the 1 of an index that fails.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "make")
        return make(args[1]);
    if (args.size() == 2 && args[0] == "time")
        return time(args[1]);
    std::fputs("usage: archive_year_runner make|time INDEX\n", stderr);
    return 2;
}
