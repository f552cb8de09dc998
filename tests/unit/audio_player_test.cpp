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

TEST(AudioPlayer, PlaysFromTheFirstBufferAndRefillsAsBuffersFinish)
{
    ASSERT_TRUE(configured);
    ToneRecord tone(8000);
    const double record = 1024.0 / 48000;
    {
        AudioPlayer player;
        EXPECT_EQ(player.queuedSeconds(), 0) << "nothing queued yet";
        EXPECT_EQ(player.playSound(&tone.info), 0);
        // Playing at once: what is queued is one record or a little less.
        const double first = player.queuedSeconds();
        EXPECT_GT(first, 0);
        EXPECT_LE(first, record + 1e-6);
        for (int i = 1; i < AudioPlayer::kBuffers + 4; ++i)
            player.playSound(&tone.info);
        // The ring holds kBuffers records; the ones offered after it are taken only as buffers
        // finish (some may have by now on a busy machine).
        EXPECT_LE(player.queuedBuffers(), AudioPlayer::kBuffers);
        EXPECT_LE(player.queuedSeconds(), AudioPlayer::kBuffers * record + 1e-6);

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
        EXPECT_EQ(player.queuedBuffers(), 0);
        EXPECT_EQ(player.queuedSeconds(), 0);
        // Stopped while playing: every buffer is free again.
        for (int i = 0; i < AudioPlayer::kBuffers; ++i)
            EXPECT_EQ(player.playSound(&tone.info), 0) << i;
    }
    const WaveFile wave = WaveFile::read(wavePath());
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.bits, 16);
    EXPECT_EQ(wave.rate, 48000);
    ASSERT_GT(wave.samples.size(), 48000u / 2);
    EXPECT_NEAR(wave.peak(0, double(wave.samples.size()) / wave.rate), 8000, 800);
}

// The sound of a recording runs dry at its end; the next recording's sound must not start with
// what the source still held of the last one. Run dry, the output says nothing is queued, which
// is how the play thread tells that a busy moment left a gap to make up.
TEST(AudioPlayer, SoundThatRanDryLeavesNothingQueuedOnceStopped)
{
    ASSERT_TRUE(configured);
    AudioPlayer player;
    ToneRecord tone(8000);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(player.playSound(&tone.info), 0);
    EXPECT_GT(player.queuedSeconds(), 0);
    // Five buffers of 1024 samples last about 107 ms; then the source stops by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(player.queuedSeconds(), 0);
    player.playSoundStop();
    EXPECT_EQ(player.queuedBuffers(), 0);
    EXPECT_EQ(player.playSound(&tone.info), 0) << "played again from the first buffer";
    EXPECT_GT(player.queuedSeconds(), 0);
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
        EXPECT_EQ(player.playSound(&at44.info), 0) << "a new ring " << i;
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
