#include "TelemetryTrack.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QDateTime kTen(QDate(2024, 5, 4), QTime(10, 0));

// A trip of three two-second recordings: the second starts 3 s after the first ends (a gap), the
// third a second before the second ends (an overlap). On the play clock they follow one another.
const QVector<ClockSpan> kTrip = {
    {kTen, 0, 2},
    {kTen.addSecs(5), 2, 2},
    {kTen.addSecs(6), 4, 2},
};

struct MomentCase {
    const char *what;
    qint64 msFromTen;
    std::optional<double> clock;
};

class ClockTimeOf : public ::testing::TestWithParam<MomentCase> {};

TEST_P(ClockTimeOf, AMomentOfTheDriveIsWhereItsPicturePlays)
{
    const MomentCase &c = GetParam();
    const std::optional<double> at = clockTimeOf(kTrip, kTen.addMSecs(c.msFromTen));
    ASSERT_EQ(at.has_value(), c.clock.has_value()) << c.what;
    if (c.clock) {
        EXPECT_DOUBLE_EQ(*at, *c.clock) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ATripWithAGapAndAnOverlap, ClockTimeOf,
    ::testing::Values(MomentCase{"the first recording's start", 0, 0.0},
                      MomentCase{"within the first", 1500, 1.5},
                      MomentCase{"in the gap: the next recording's start", 3000, 2.0},
                      MomentCase{"the second's own start", 5000, 2.0},
                      MomentCase{"in the overlap: the first recording that covers it", 6500, 3.5},
                      MomentCase{"after the overlap, in the third", 7500, 5.5},
                      MomentCase{"before the trip", -1, std::nullopt},
                      MomentCase{"the end of the last", 8000, std::nullopt}));

TEST(ClockTimeOf, RecordingsWithoutATimeOrALengthPlaceNothing)
{
    EXPECT_FALSE(clockTimeOf({{QDateTime(), 0, 2}}, kTen));
    EXPECT_FALSE(clockTimeOf({{kTen, 0, 0}}, kTen));
    EXPECT_FALSE(clockTimeOf(kTrip, QDateTime()));
}

UserDataPtr sample()
{
    return std::make_shared<UserData>();
}

// Each recording's samples stand at the middles of their shares of its own stretch; one without
// samples leaves its stretch empty, and the line breaks over it.
TEST(TrackOnClock, EachRecordingsSamplesCoverItsOwnStretch)
{
    const QVector<SpanSamples> spans = {
        {0, 2, {sample(), sample()}},
        {2, 4, {sample(), sample(), sample(), sample()}},
        {6, 2, {}},
        {8, 2, {sample()}},
    };
    const TelemetryTrack track = trackOnClock(spans, 10);
    ASSERT_EQ(track.size(), 7);
    const double places[] = {0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.9};
    const bool joined[] = {false, true, true, true, true, true, false};
    for (int i = 0; i < track.size(); ++i) {
        EXPECT_DOUBLE_EQ(track[i].place, places[i]) << i;
        EXPECT_EQ(track[i].joined, joined[i]) << i;
        EXPECT_TRUE(track[i].sample) << i;
    }
    EXPECT_EQ(track[2].sample, spans[1].samples[0]);
    EXPECT_TRUE(trackOnClock(spans, 0).isEmpty());
}

}  // namespace
