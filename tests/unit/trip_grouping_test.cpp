#include "TripGrouping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
