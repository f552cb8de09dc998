/*
 * Checks the search for jolts in accelerometer samples and for hard braking in a track of speeds.
 * Made-up sequences with known peaks come first. The last test runs the same two searches on real
 * recordings, from a folder named by an environment variable, and is skipped when that is not set.
 * Marker times are seconds from the start of the recording.
 */
#include "RecFileManager.h"
#include "RecordingLength.h"
#include "TelemetryMarkers.h"

#include <QDir>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

UserDataPtr sample(double x, double y, double z)
{
    auto data = std::make_shared<UserData>();
    data->gsensorX = x;
    data->gsensorY = y;
    data->gsensorZ = z;
    return data;
}

// Samples are x, y and z in g, and a recorder at rest reads about 1 on z. The last case expects a
// marker for -0.5 on z: it is 1.5 away from rest, although its magnitude is below the resting 1.
struct JoltCase {
    const char *what;
    std::vector<std::array<double, 3>> samples;  // over 1 s each ten
    std::vector<double> seconds;                 // the markers expected
};

class Jolts : public testing::TestWithParam<JoltCase> {};

TEST_P(Jolts, AreFoundAtTheirPeak)
{
    const JoltCase &c = GetParam();
    QList<UserDataPtr> samples;
    for (const auto &[x, y, z] : c.samples)
        samples.append(sample(x, y, z));
    std::vector<double> got;
    // The length passed is a tenth of a second per sample, so the sample at index i stands at i /
    // 10 s: a peak at index 2 is expected at 0.2 s, one at index 13 at 1.3 s.
    for (const TelemetryMarker &marker : joltMarkers(samples, samples.size() / 10.0)) {
        EXPECT_EQ(marker.kind, TelemetryMarker::Kind::jolt);
        EXPECT_GE(marker.g, kJoltG);
        got.push_back(marker.seconds);
    }
    ASSERT_EQ(got.size(), c.seconds.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], c.seconds[i], 1e-9) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Jolts, testing::Values(
    JoltCase{"at rest", {{0, 0, 1}, {0.1, -0.1, 1.05}, {0, 0, 0.95}}, {}},
    JoltCase{"hard cornering and braking stay under", {{0.6, 0, 1}, {0, -0.7, 1}, {0.5, 0.5, 1.2}}, {}},
    JoltCase{"a knock, taken at its peak", {{0, 0, 1}, {1.2, 0, 1}, {2.5, 0, 1}, {1.1, 0, 1}, {0, 0, 1}}, {0.2}},
    JoltCase{"straight down counts too", {{0, 0, 1}, {0, 0, 2.1}, {0, 0, 1}}, {0.1}},
    JoltCase{"two knocks more than a second apart",
             {{0, 0, 2.2}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1},
              {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -0.5}},
             {0.0, 1.3}}));

TEST(Jolts, NothingWithoutSamplesOrLength)
{
    // A length of zero gives the samples no places in time, so even 3 g sideways yields no marker.
    EXPECT_TRUE(joltMarkers({}, 10).isEmpty());
    EXPECT_TRUE(joltMarkers({sample(3, 0, 1)}, 0).isEmpty());
}

TEST(HardBraking, IsFoundWhereTheSpeedFallsFasterThanFourTenthsOfAG)
{
    // Knots per second: 0.4 g is 7.62 knots lost in one second.
    const QDateTime start(QDate(2018, 3, 1), QTime(9, 0, 0));
    // The hard seconds are 2 to 3 and 3 to 4, 9 knots each. The 14 knots lost between 6 s and 9 s
    // would look hard if they were taken for a single second.
    const std::vector<std::pair<int, double>> fixes = {
        {0, 40}, {1, 38}, {2, 35}, {3, 26}, {4, 17}, {5, 16},  // an emergency stop from 3 s to 4 s
        {6, 16}, {9, 2},                                       // a gap: no verdict across it
        {10, 10}, {11, 3},                                     // 7 knots in a second: firm, not hard
    };
    QMap<QDateTime, UserDataPtr> track;
    for (const auto &[second, knots] : fixes) {
        auto fix = std::make_shared<UserData>();
        fix->gpsSpeed = knots;
        track.insert(start.addSecs(second), fix);
    }
    const QList<TelemetryMarker> markers = hardBrakingMarkers(track, start);
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers[0].kind, TelemetryMarker::Kind::hardBraking);
    EXPECT_EQ(markers[0].seconds, 3.0) << "the first of the two hard seconds is the peak (9 knots, like the next)";
    // 9 knots are 4.63 m/s, and losing them in one second is about 0.472 g.
    EXPECT_NEAR(markers[0].g, 9 * 1852.0 / 3600.0 / 9.80665, 1e-9);
    // Without a valid start there is nothing to count the seconds from.
    EXPECT_TRUE(hardBrakingMarkers(track, QDateTime()).isEmpty());
}

TEST(TelemetryMarkers, TheSampleCardsCollisionIsAJoltAndItsParkingKnockIsNot)
{
    const QString card = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
    if (card.isEmpty())
        GTEST_SKIP() << "TANDEM_SAMPLE_CARD is not set";
    // The card's event recording: a collision 2.5 s in; its parking recording: a knock 1.5 s in.
    const struct {
        const char *name;
        std::vector<double> jolts;
    } cases[] = {
        {"2018-03-01-09h-06m-00s_F_event.mp4", {2.5}},
        {"2018-03-01-09h-35m-00s_F_parking.mp4", {}},
        {"2018-03-01-09h-05m-30s_F_normal.mp4", {}},
    };
    for (const auto &c : cases) {
        const QString path = QDir(card).filePath(QStringLiteral("Record/") + QLatin1String(c.name));
        // Skipping returns from the whole test, so one absent recording also leaves out the cases
        // after it.
        if (!QFile::exists(path))
            GTEST_SKIP() << "the card holds no " << c.name;
        // A new catalogue for each recording, because parsing appends to what is already held and
        // the jolts of one file would show up in the next.
        RecFileManager catalogue;
        const QDateTime start = catalogue.ParserFileName(path)->recTime();
        catalogue.parseUserData(path, start);
        const QList<TelemetryMarker> jolts =
            joltMarkers(catalogue.getUserData_GSensor().value_or(QList<UserDataPtr>()), recordingSeconds(path));
        ASSERT_EQ(size_t(jolts.size()), c.jolts.size()) << c.name;
        for (size_t i = 0; i < c.jolts.size(); ++i)
            EXPECT_NEAR(jolts[i].seconds, c.jolts[i], 0.1) << c.name;
        // The card's drive changes speed gently.
        EXPECT_TRUE(hardBrakingMarkers(catalogue.getUserData_GPS().value_or(QMap<QDateTime, UserDataPtr>()), start)
                        .isEmpty()) << c.name;
    }
}

}  // namespace
