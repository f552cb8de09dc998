#include "SoundTempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 48000;

// A second of silence, a fifth of a second of a 1 kHz tone, and a second of silence.
std::vector<int16_t> toneBetweenSilences()
{
    std::vector<int16_t> sound(size_t(kRate * 2.2), 0);
    for (int i = 0; i < kRate / 5; ++i)
        sound[size_t(kRate + i)] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * i / kRate)));
    return sound;
}

// Where the sound's energy is centred, in samples: the filter blends each output window from
// the input around it, so a tone's edges soften but its middle stays in place.
double centre(const std::vector<int16_t> &sound)
{
    double weighted = 0;
    double energy = 0;
    for (size_t i = 0; i < sound.size(); ++i) {
        const double e = double(sound[i]) * sound[i];
        weighted += e * double(i);
        energy += e;
    }
    return energy > 0 ? weighted / energy : -1;
}

// The tone's pitch from the sign changes over `seconds` from `from`.
double pitchAt(const std::vector<int16_t> &sound, long from, double seconds)
{
    int changes = 0;
    const long to = from + long(seconds * kRate);
    for (long i = from + 1; i < to && i < long(sound.size()); ++i) {
        if ((sound[size_t(i - 1)] < 0) != (sound[size_t(i)] < 0))
            ++changes;
    }
    return changes / 2.0 / seconds;
}

class SoundTempoAt : public ::testing::TestWithParam<double> {};

// The sound comes out tempo times shorter, its tone at its own pitch and where its share of the
// sound puts it, as records of 1024 samples go in one after the other.
TEST_P(SoundTempoAt, KeepsThePitchAndThePlaceOfWhatItPlays)
{
    const double tempo = GetParam();
    SoundTempo stretcher;
    ASSERT_TRUE(stretcher.start(kRate, tempo));
    const std::vector<int16_t> in = toneBetweenSilences();
    std::vector<int16_t> out;
    for (size_t at = 0; at < in.size(); at += 1024) {
        const int count = int(std::min<size_t>(1024, in.size() - at));
        ASSERT_TRUE(stretcher.push(in.data() + at, count, out));
        EXPECT_GE(stretcher.heldSeconds(), 0.0);
        EXPECT_LT(stretcher.heldSeconds(), 0.1) << "holds no more than a window or two";
    }
    EXPECT_EQ(stretcher.samplesOut(), long(out.size()));
    const double expected = in.size() / tempo;
    EXPECT_NEAR(double(out.size()), expected, 0.1 * kRate) << "tempo " << tempo;
    EXPECT_LE(double(out.size()), expected);

    // The tone's middle, 1.1 s into the sound, comes out 1.1 / tempo s into what comes out, to
    // within a sound record (the filter moves each window by up to half its length, about 20 ms,
    // to where it fits its neighbour best).
    const double middle = centre(out) / kRate;
    EXPECT_NEAR(middle, 1.1 / tempo, 1024.0 / kRate) << "tempo " << tempo;
    const double toneSeconds = 0.2 / tempo;
    EXPECT_NEAR(pitchAt(out, long((middle - 0.3 * toneSeconds) * kRate), 0.6 * toneSeconds), 1000, 30)
        << "tempo " << tempo;
}

INSTANTIATE_TEST_SUITE_P(TheSliderSpeeds, SoundTempoAt, ::testing::Values(0.5, 0.75, 1.5, 2.0));

TEST(SoundTempo, StartsEmptyAgainAndRefusesWhatItCannotPlay)
{
    SoundTempo stretcher;
    EXPECT_FALSE(stretcher.isOn());
    std::vector<int16_t> out;
    const std::vector<int16_t> in(4096, 1000);
    EXPECT_FALSE(stretcher.push(in.data(), int(in.size()), out));
    EXPECT_FALSE(stretcher.start(kRate, 0.25)) << "below what the filter takes";
    EXPECT_FALSE(stretcher.start(0, 2));

    ASSERT_TRUE(stretcher.start(kRate, 2));
    EXPECT_TRUE(stretcher.matches(kRate, 2));
    EXPECT_FALSE(stretcher.matches(kRate, 1.5));
    ASSERT_TRUE(stretcher.push(in.data(), int(in.size()), out));
    EXPECT_GT(stretcher.heldSeconds(), 0.0);
    ASSERT_TRUE(stretcher.start(kRate, 2));
    EXPECT_EQ(stretcher.samplesOut(), 0);
    EXPECT_EQ(stretcher.heldSeconds(), 0.0);
    stretcher.stop();
    EXPECT_FALSE(stretcher.isOn());
}

}  // namespace
