/*
 * Checks how a list of telemetry samples becomes a speed curve and how a speed becomes a colour.
 * The samples are built in memory by one helper and handed to a SpeedProfile, which is then asked
 * for speeds, the top of its scale and positions. Null samples and samples with status V keep
 * their places, so an index into the speeds is an index into the input.
 */
#include "SpeedProfile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

UserDataPtr fix(const char *valid, double knots)
{
    auto sample = std::make_shared<UserData>();
    sample->setGpsValid(QString::fromLatin1(valid));
    sample->gpsSpeed = knots;
    return sample;
}

}  // namespace

TEST(SpeedProfile, SpeedsAreTheFixesInTheChosenUnitWithGapsWhereThereIsNoFix)
{
    const SpeedProfile profile(QList<UserDataPtr>{fix("A", 10), fix("V", 50), nullptr, fix("A", 0), fix("A", 54)});
    ASSERT_EQ(profile.size(), 5);
    EXPECT_TRUE(profile.hasGps());

    const struct {
        SpeedUnit unit;
        double first;
        double last;
        double top;
    } cases[] = {
        {SpeedUnit::kmh, 18.52, 100.008, 120},
        {SpeedUnit::mph, 11.5078, 62.14212, 80},
    };
    // 10 knots are 18.52 km/h. 54 knots are 100.008 km/h, just over 100, so the scale goes on to
    // 120.
    for (const auto &c : cases) {
        const QVector<double> speeds = profile.speeds(c.unit);
        EXPECT_NEAR(speeds[0], c.first, 1e-9);
        EXPECT_TRUE(std::isnan(speeds[1])) << "a sample without a fix has no speed";
        EXPECT_TRUE(std::isnan(speeds[2]));
        EXPECT_EQ(speeds[3], 0);
        EXPECT_NEAR(speeds[4], c.last, 1e-9);
        EXPECT_EQ(profile.scaleTop(c.unit), c.top);
    }
}

TEST(SpeedProfile, WithoutAValidFixThereIsNoGps)
{
    EXPECT_FALSE(SpeedProfile(std::nullopt).hasGps());
    EXPECT_FALSE(SpeedProfile(QList<UserDataPtr>{}).hasGps());
    const SpeedProfile noFix(QList<UserDataPtr>{fix("V", 12), nullptr});
    EXPECT_FALSE(noFix.hasGps());
    EXPECT_EQ(noFix.size(), 2);
    // A standstill still has a scale to draw on.
    EXPECT_EQ(noFix.scaleTop(SpeedUnit::kmh), 20);
}

TEST(SpeedProfile, SampleSitsAtTheMiddleOfTheStretchItCovers)
{
    // With four samples each covers a quarter, so the first sits at 0.5 / 4 = 0.125 and the last
    // at 3.5 / 4 = 0.875.
    const SpeedProfile profile(QList<UserDataPtr>{fix("A", 1), fix("A", 2), fix("A", 3), fix("A", 4)});
    EXPECT_DOUBLE_EQ(profile.position(0), 0.125);
    EXPECT_DOUBLE_EQ(profile.position(3), 0.875);
}

TEST(SpeedColour, GreenThroughYellowToRedByKilometresPerHour)
{
    // One km/h in knots, since the function takes knots. At 40 km/h red goes two thirds of the way
    // from 46 to 242, 176.67, rounded to 177 or b1.
    const double kmh = 1 / 1.852;
    const struct {
        double knots;
        const char *colour;
    } cases[] = {
        {0, "#2eb82e"},           // standing
        {-3, "#2eb82e"},          // a receiver's noise below zero
        {40 * kmh, "#b1c921"},    // two thirds of the way to yellow
        {60 * kmh, "#f2d21b"},    // yellow
        {100 * kmh, "#e66726"},   // two thirds of the way to red
        {120 * kmh, "#e0312b"},   // red
        {200 * kmh, "#e0312b"},   // and no redder
        {NAN, "#2eb82e"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(speedColourName(c.knots), QString::fromLatin1(c.colour)) << c.knots;
}
