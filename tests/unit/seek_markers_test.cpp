#include "SeekMarkers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Event recordings are known by their names alone: the list never opens them.
Media recording(const char *name)
{
    return Media(QUrl::fromLocalFile(QStringLiteral("/card/Record/") + QLatin1String(name)));
}

TEST(SeekMarkers, MergeTelemetryAndTheEventRecordingsWithinTheRecordingInTimeOrder)
{
    const QDateTime start(QDate(2018, 3, 1), QTime(9, 5, 30));
    const QVector<Media> list = {
        recording("2018-03-01-09h-05m-30s_F_normal.mp4"),  // the one playing
        recording("2018-03-01-09h-05m-29s_F_event.mp4"),   // a second before it
        recording("2018-03-01-09h-05m-42s_F_event.mp4"),
        recording("2018-03-01-09h-05m-45s_F_normal.mp4"),  // not an event
        recording("2018-03-01-09h-05m-48s_F_parking.mp4"),      // a parking event
        recording("2018-03-01-09h-05m-50s_F_event.mp4"),   // where it ends
    };
    const QList<TelemetryMarker> telemetry = {
        {TelemetryMarker::Kind::jolt, 15.5, 2.6},
        {TelemetryMarker::Kind::hardBraking, 3.0, 0.45},
    };
    const QList<SeekMarker> markers = findSeekMarkers(telemetry, list, start, 20);
    const std::vector<std::pair<SeekMarker::Kind, double>> expected = {
        {SeekMarker::Kind::hardBraking, 3.0},
        {SeekMarker::Kind::event, 12.0},
        {SeekMarker::Kind::jolt, 15.5},
        {SeekMarker::Kind::event, 18.0},
    };
    ASSERT_EQ(size_t(markers.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(markers[int(i)].kind, expected[i].first) << i;
        EXPECT_EQ(markers[int(i)].seconds, expected[i].second) << i;
    }
    EXPECT_EQ(markers[2].g, 2.6);
}

TEST(SeekMarkers, AnEventRecordingMarksItselfAtItsStart)
{
    const QVector<Media> list = {recording("2018-03-01-09h-06m-00s_F_event.mp4")};
    const QList<SeekMarker> markers =
        findSeekMarkers({{TelemetryMarker::Kind::jolt, 2.5, 2.6}}, list, QDateTime(QDate(2018, 3, 1), QTime(9, 6)), 6);
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0].kind, SeekMarker::Kind::event);
    EXPECT_EQ(markers[0].seconds, 0.0);
    EXPECT_EQ(markers[1].kind, SeekMarker::Kind::jolt);
}

TEST(SeekMarkers, WithoutAStartOrALengthOnlyTelemetryCounts)
{
    const QVector<Media> list = {recording("2018-03-01-09h-06m-00s_F_event.mp4")};
    const QList<TelemetryMarker> telemetry = {{TelemetryMarker::Kind::jolt, 2.5, 2.6}};
    EXPECT_EQ(findSeekMarkers(telemetry, list, QDateTime(), 6).size(), 1);
    EXPECT_EQ(findSeekMarkers(telemetry, list, QDateTime(QDate(2018, 3, 1), QTime(9, 6)), 0).size(), 1);
}

// In a trip the event recordings are marked where their pictures play on the trip clock, not at
// their wall-clock distance from its start: the second recording starts 3 s after the first ends,
// the third overlaps the second by a second, and an event recording of the list that is not part
// of the trip falls in the third.
TEST(SeekMarkers, ATripsEventRecordingsStandOnTheTripClock)
{
    const QDateTime ten(QDate(2024, 5, 4), QTime(10, 0));
    const QVector<ClockSpan> trip = {{ten, 0, 2}, {ten.addSecs(5), 2, 2}, {ten.addSecs(6), 4, 2}};
    const QVector<Media> list = {
        recording("2024-05-04-10h-00m-00s_F_normal.mp4"),
        recording("2024-05-04-10h-00m-05s_F_event.mp4"),   // the second recording: its own start
        recording("2024-05-04-10h-00m-06s_F_normal.mp4"),
        recording("2024-05-04-10h-00m-07s_F_event.mp4"),   // a second into the third
        recording("2024-05-04-10h-00m-09s_F_event.mp4"),   // after the trip
    };
    const QList<SeekMarker> markers = findSeekMarkers({{TelemetryMarker::Kind::jolt, 4.5, 2.1}}, list, trip);
    const std::vector<std::pair<SeekMarker::Kind, double>> expected = {
        {SeekMarker::Kind::event, 2.0},
        {SeekMarker::Kind::jolt, 4.5},
        {SeekMarker::Kind::event, 5.0},
    };
    ASSERT_EQ(size_t(markers.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(markers[int(i)].kind, expected[i].first) << i;
        EXPECT_EQ(markers[int(i)].seconds, expected[i].second) << i;
    }
}

struct JumpCase {
    double position;
    std::optional<double> next;
    std::optional<double> previous;
};

class Jumps : public testing::TestWithParam<JumpCase> {};

TEST_P(Jumps, GoToTheMarkerAfterOrBeforeThePosition)
{
    const QList<SeekMarker> markers = {
        {SeekMarker::Kind::event, 0, 0},
        {SeekMarker::Kind::jolt, 2.5, 2.6},
        {SeekMarker::Kind::hardBraking, 4.0, 0.5},
    };
    const JumpCase &c = GetParam();
    EXPECT_EQ(nextMarker(markers, c.position), c.next) << "from " << c.position;
    EXPECT_EQ(previousMarker(markers, c.position), c.previous) << "from " << c.position;
}

INSTANTIATE_TEST_SUITE_P(Cases, Jumps, testing::Values(
    JumpCase{0.0, 2.5, std::nullopt},  // nothing before the first
    JumpCase{1.0, 2.5, 0.0},
    JumpCase{2.5, 4.0, 0.0},           // at a marker: the neighbours
    JumpCase{2.8, 4.0, 0.0},           // just after one, back goes past it
    JumpCase{3.2, 4.0, 2.5},
    JumpCase{4.0, std::nullopt, 2.5},  // nothing after the last
    JumpCase{9.0, std::nullopt, 4.0}));

TEST(Jumps, NoMarkersNoJumps)
{
    EXPECT_FALSE(nextMarker({}, 1));
    EXPECT_FALSE(previousMarker({}, 1));
}

}  // namespace
