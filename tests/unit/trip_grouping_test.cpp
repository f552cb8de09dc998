/*
 * Checks how groupTrips sorts recordings into trips, each a chain of recordings that follow on
 * from one another plus the events that fall within it. Small tables give the expected trips
 * outright, written as text by describe. Random sets of recordings are then grouped both by
 * groupTrips and by a plain reference version in this file, and the two answers must match in
 * order, members, start and end. A last test covers start times inside an hour that the local
 * clock skips.
 */
#include "TripGrouping.h"

#include "RecFileNameTime.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// One recording of a case. An empty start makes an invalid time, and zero seconds a recording
// without length; both are left out of the trips.
struct Row {
    const char *folder;
    const char *start;  // HH:mm:ss on one day
    double seconds;
    bool isEvent = false;
};

struct TripCase {
    const char *what;
    std::vector<Row> rows;
    // Each trip as "chain|events", indexes into rows, e.g. "0 1 2|3".
    std::vector<std::string> trips;
};

// Writes a trip in the form used by TripCase, so that a mismatch prints readably. The bar is there
// even without events: a chain of 0 and 1 alone gives "0 1|".
std::string describe(const Trip &trip)
{
    std::string text;
    for (int i : trip.chain)
        text += (text.empty() ? "" : " ") + std::to_string(i);
    text += "|";
    for (int i = 0; i < trip.events.size(); ++i)
        text += (i ? " " : "") + std::to_string(trip.events[i]);
    return text;
}

class TripGrouping : public testing::TestWithParam<TripCase> {};

TEST_P(TripGrouping, GroupsRecordingsIntoDrives)
{
    const TripCase &c = GetParam();
    QList<TripRecording> recordings;
    for (const Row &row : c.rows) {
        // An empty string does not parse, and the invalid time is turned into a null QDateTime
        // below rather than midnight of that day.
        const QTime time = QTime::fromString(QString::fromLatin1(row.start), QStringLiteral("HH:mm:ss"));
        recordings.append({QStringLiteral("/card/%1/%2.mp4").arg(QLatin1String(row.folder), QLatin1String(row.start)),
                           QLatin1String(row.folder), time.isValid() ? QDateTime(QDate(2018, 3, 1), time) : QDateTime(),
                           row.seconds, row.isEvent});
    }
    std::vector<std::string> got;
    for (const Trip &trip : groupTrips(recordings))
        got.push_back(describe(trip));
    EXPECT_EQ(got, c.trips) << c.what;
}

// The numbers are places in the rows as given, not after sorting, hence "1 2 0|" for the shuffled
// drive. Gaps run from the end of one recording to the start of the next: 09:00:00 plus 60 s ends
// at 09:01:00, so a start at 09:01:02 joins and one at 09:01:03 does not. The same limit holds for
// overlaps: 61.5 s overlaps by 1.5 s and joins, while a start at 09:00:50 overlaps by 10 s and
// parts.
INSTANTIATE_TEST_SUITE_P(Cases, TripGrouping, testing::Values(
    TripCase{"one drive cut into three", {{"R", "09:00:00", 60}, {"R", "09:01:00", 60}, {"R", "09:02:00", 30}}, {"0 1 2|"}},
    TripCase{"given in any order", {{"R", "09:02:00", 30}, {"R", "09:00:00", 60}, {"R", "09:01:00", 60}}, {"1 2 0|"}},
    TripCase{"a gap of two seconds still joins", {{"R", "09:00:00", 60}, {"R", "09:01:02", 60}}, {"0 1|"}},
    TripCase{"a gap of three seconds parts", {{"R", "09:00:00", 60}, {"R", "09:01:03", 60}}, {"0|", "1|"}},
    TripCase{"a small overlap joins", {{"R", "09:00:00", 61.5}, {"R", "09:01:00", 60}}, {"0 1|"}},
    TripCase{"a large overlap parts", {{"R", "09:00:00", 60}, {"R", "09:00:50", 60}}, {"0|", "1|"}},
    TripCase{"an event in the chain plays in it", {{"R", "09:00:00", 60}, {"R", "09:01:00", 20, true}, {"R", "09:01:20", 40}}, {"0 1 2|"}},
    TripCase{"an event kept apart belongs to the drive it falls in",
             {{"R", "09:00:00", 60}, {"R", "09:01:00", 60}, {"E", "09:00:40", 20, true}}, {"0 1|2"}},
    TripCase{"an event outside every drive is a trip of its own",
             {{"R", "09:00:00", 60}, {"E", "09:30:00", 20, true}}, {"0|", "1|"}},
    TripCase{"chains in two folders stay apart", {{"A", "09:00:00", 60}, {"B", "09:01:00", 60}}, {"0|", "1|"}},
    TripCase{"no start time or no length: no trip",
             {{"R", "", 60}, {"R", "09:00:00", 0}, {"R", "09:05:00", 60}}, {"2|"}},
    TripCase{"parked and driving again later", {{"R", "09:00:00", 60}, {"R", "10:00:00", 60}, {"R", "10:01:00", 60}},
             {"0|", "1 2|"}}));

}  // namespace

namespace {

// The grouping as first written: every recording compared with every trip so far. Slow on a
// full card, but plain; the grouping must give what it gives.
QList<Trip> groupTripsOneByOne(const QList<TripRecording> &recordings)
{
    const auto endOf = [](const TripRecording &r) { return r.start.addMSecs(qint64(std::llround(r.seconds * 1000))); };
    // Sorts places instead of recordings, because trips refer to recordings by their place in the
    // caller's list.
    QList<int> order;
    for (int i = 0; i < recordings.size(); ++i) {
        if (recordings[i].start.isValid() && recordings[i].seconds > 0)
            order.append(i);
    }
    // Stable, so recordings with the same start keep the order they were given in and the result
    // is well defined.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return recordings[a].start < recordings[b].start; });
    QList<Trip> trips;
    QList<int> lateEvents;
    for (int index : std::as_const(order)) {
        const TripRecording &recording = recordings[index];
        // Takes the first trip whose latest recording is in the same folder and ends within two
        // seconds either side of this start. Each trip is created with one recording in its chain,
        // so last() has something to return.
        auto joined = std::find_if(trips.begin(), trips.end(), [&](const Trip &trip) {
            const TripRecording &last = recordings[trip.chain.last()];
            return last.folder == recording.folder && std::abs(endOf(last).msecsTo(recording.start)) <= 2000;
        });
        if (joined != trips.end()) {
            joined->chain.append(index);
            // A joining recording may start up to two seconds early and be very short, so it can
            // end before the trip does; the end must not move back.
            joined->end = std::max(joined->end, endOf(recording));
        } else if (recording.isEvent) {
            // Placed only once all chains are complete, since a trip's end can still grow. An
            // event at 09:01:01, between a piece that ends at 09:01:00 and one that starts at
            // 09:01:02, is inside the drive only after the second piece has joined.
            lateEvents.append(index);
        } else {
            trips.append(Trip{recording.start, endOf(recording), kNoWallTime, {index}, {}});
        }
    }
    for (int index : std::as_const(lateEvents)) {
        const TripRecording &event = recordings[index];
        // The start counts as inside and the end does not. Trips made from earlier late events are
        // searched too, so an event can belong to another event's trip.
        auto inside = std::find_if(trips.begin(), trips.end(),
                                   [&](const Trip &trip) { return trip.start <= event.start && event.start < trip.end; });
        if (inside != trips.end()) {
            inside->events.append(index);
            // An event that outlasts its trip extends it, which can bring the next late event
            // inside.
            inside->end = std::max(inside->end, endOf(event));
        } else {
            trips.append(Trip{event.start, endOf(event), kNoWallTime, {index}, {}});
        }
    }
    // Trips made from late events were appended after the drives, so the list has to be put in
    // order of start again.
    std::stable_sort(trips.begin(), trips.end(), [](const Trip &a, const Trip &b) { return a.start < b.start; });
    return trips;
}

// Drives cut into pieces that start where the one before ended (give or take three seconds),
// overlapping drives in other folders, events inside and outside them, pieces of no length.
TEST(TripGroupingAtScale, GivesWhatComparingEveryPairGives)
{
    // Fixed seeds let a failing set of recordings be produced again, and the trace names the seed.
    for (const unsigned seed : {1u, 2u, 3u, 27u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        QList<TripRecording> recordings;
        const QDateTime day(QDate(2018, 3, 1), QTime(6, 0));
        for (int drive = 0; drive < 60; ++drive) {
            const QString folder = QStringLiteral("F%1").arg(between(0, 2));
            qint64 at = between(0, 12 * 3600) * qint64(1000);
            for (int piece = between(1, 12); piece > 0; --piece) {
                // About one piece in 21 has no length; the others last from 1.0 to 90.9 s.
                const double seconds = between(0, 20) == 0 ? 0 : between(1, 90) + between(0, 9) / 10.0;
                recordings.append({QString(), folder, day.addMSecs(at), seconds, between(0, 9) == 0});
                // Folder E holds nothing but events, so in the reference version these never start
                // or join a chain in the first pass and are all placed as late events.
                if (between(0, 4) == 0)
                    recordings.append({QString(), QStringLiteral("E"), day.addMSecs(at + between(0, 60) * 1000),
                                       double(between(1, 30)), true});
                // Shifts of up to two seconds keep the chain going and three seconds break it, so
                // both sides of the limit turn up.
                at += qint64(std::llround(seconds * 1000)) + between(-3, 3) * 1000;
            }
        }
        std::shuffle(recordings.begin(), recordings.end(), random);
        std::vector<std::string> got, expected;
        const QList<Trip> trips = groupTrips(recordings);
        for (const Trip &trip : trips)
            got.push_back(describe(trip) + " " + trip.start.toString(Qt::ISODate).toStdString() + " "
                          + trip.end.toString(Qt::ISODate).toStdString());
        for (const Trip &trip : groupTripsOneByOne(recordings))
            expected.push_back(describe(trip) + " " + trip.start.toString(Qt::ISODate).toStdString() + " "
                               + trip.end.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(got, expected);
        // Guards against two nearly empty answers agreeing with each other.
        EXPECT_GT(trips.size(), 20);
    }
}

// A camera that keeps its clock through the night the clocks skip an hour names its recordings
// 02:59 then 03:00: although 03:00 is the earlier moment in Paris, the trips keep the names' order.
TEST(TripGroupingAtScale, TripsKeepTheNamesOrderThroughTheSkippedHour)
{
    // Has to be in place before the names are turned into times, because those depend on the local
    // zone.
    const ScopedTimeZone zone("Europe/Paris");
    const char *names[] = {"2018-03-25-03h-01m-00s", "2018-03-25-02h-59m-00s", "2018-03-25-03h-00m-00s",
                           "2018-03-25-02h-30m-00s", "2018-03-25-03h-30m-00s"};
    QList<TripRecording> recordings;
    for (const char *name : names) {
        const QString text = QString::fromLatin1(name);
        // The last value is the time as the name spells it, which still puts 02:59 before 03:00
        // when the moments do not.
        recordings.append({text, QStringLiteral("R"), recFileStartTime(text, RecFileHourStyle::zeroToTwentyThree), 60,
                           false, recFileWallTime(text, RecFileHourStyle::zeroToTwentyThree)});
    }
    // The names 02:59 and 03:00 are a minute apart, but their moments are not, so they are
    // expected as two trips, while 03:00 and 03:01 chain as usual.
    std::vector<std::string> got;
    for (const Trip &trip : groupTrips(recordings))
        got.push_back(describe(trip));
    // 02:30, 02:59, then 03:00 and 03:01 together, then 03:30.
    EXPECT_EQ(got, (std::vector<std::string>{"3|", "1|", "2 0|", "4|"}));
}

}  // namespace
