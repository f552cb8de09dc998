#include "AudioPlayer.h"
#include "WaveFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

QString wavePath()
{
    return soundOutputWaveFile();
}

const bool configured = !wavePath().isEmpty();

// A record as the decoder makes it: 1024 mono 16-bit samples of a 1 kHz tone.
struct ToneRecord {
    std::vector<int16_t> samples = std::vector<int16_t>(1024);
    _DEC_INFO info;

    explicit ToneRecord(int amplitude, int rate = 48000)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(amplitude * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
        info.nStreamType = 1;
        info.data[0] = reinterpret_cast<uint8_t *>(samples.data());
        info.linesize[0] = int(samples.size() * 2);
        info.aud_channels = 2;
        info.aud_sample_fmt = 8;
        info.aud_sample_rate = rate;
    }
};

TEST(AudioPlayer, FillsTheRingThenPlaysAndRefillsAsBuffersFinish)
{
    ASSERT_TRUE(configured);
    ToneRecord tone(8000);
    {
        AudioPlayer player;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(player.playSound(&tone.info), 0) << "pre-fill " << i;
        EXPECT_EQ(player.playSound(&tone.info), -1) << "the sixth starts the source, nothing is free yet";

        // About a second of sound, offered the way the play thread does.
        int taken = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (taken < 45 && std::chrono::steady_clock::now() < deadline) {
            if (player.playSound(&tone.info) == 0)
                ++taken;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(taken, 45);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player.playSoundStop();
        // Stopped while playing: the ring starts again from pre-filling.
        EXPECT_EQ(player.playSound(&tone.info), 0);
    }
    const WaveFile wave = WaveFile::read(wavePath());
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.bits, 16);
    EXPECT_EQ(wave.rate, 48000);
    ASSERT_GT(wave.samples.size(), 48000u / 2);
    EXPECT_NEAR(wave.peak(0, double(wave.samples.size()) / wave.rate), 8000, 800);
}

// The sound of a recording runs dry at its end; the next recording's sound must not start with
// what the source still held of the last one.
TEST(AudioPlayer, SoundThatRanDryLeavesNothingQueuedOnceStopped)
{
    ASSERT_TRUE(configured);
    AudioPlayer player;
    ToneRecord tone(8000);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(player.playSound(&tone.info), 0);
    player.playSound(&tone.info);  // starts the source
    // Five buffers of 1024 samples last about 107 ms; then the source stops by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    player.playSoundStop();
    EXPECT_EQ(player.queuedBuffers(), 0);
    EXPECT_EQ(player.playSound(&tone.info), 0) << "the ring starts again from pre-filling";
}

TEST(AudioPlayer, NewSoundParametersMakeANewSource)
{
    AudioPlayer player;
    ToneRecord at48(1000, 48000);
    ToneRecord at44(1000, 44100);
    EXPECT_EQ(player.createSource(&at48.info), 1);
    EXPECT_EQ(player.createSource(&at48.info), 0);
    EXPECT_EQ(player.playSound(&at48.info), 0);
    EXPECT_EQ(player.createSource(&at44.info), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(player.playSound(&at44.info), 0) << "a new pre-fill " << i;
}

TEST(AudioPlayer, UnmuteRestoresTheLastGain)
{
    AudioPlayer player;
    player.setVolumeGain(0.7f);
    player.setVolumeGain(0);
    EXPECT_TRUE(player.mute());
    player.setMute(true);  // muting again keeps the gain to return to
    player.setMute(false);
    EXPECT_FLOAT_EQ(player.volumeGain(), 0.7f);
    EXPECT_FALSE(player.mute());
}

}  // namespace
