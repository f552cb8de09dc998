/*
 * Checks that AudioPlayer, when OpenAL finds no device to open, refuses every buffer it is offered
 * and still keeps the volume it is given.
 */
#include "AudioPlayer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// No sound device at all: OpenAL Soft is given only a driver that does not exist.
QTemporaryDir &configDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Initialised before main, so the variable is set before the test makes its first OpenAL call;
// OpenAL Soft reads its configuration when it starts up.
const bool configured = [] {
    QFile conf(configDir().filePath("alsoft.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write("[general]\ndrivers=nonexistent\n");
    conf.close();
    qputenv("ALSOFT_CONF", QFile::encodeName(conf.fileName()));
    return true;
}();

TEST(AudioPlayer, WithoutADeviceDropsEverySoundBuffer)
{
    ASSERT_TRUE(configured);
    AudioPlayer player;
    EXPECT_FALSE(player.openAudioPlayer());
    std::vector<int16_t> samples(1024, 1000);
    _DEC_INFO info;
    info.data[0] = reinterpret_cast<uint8_t *>(samples.data());
    info.linesize[0] = 2048;
    info.aud_channels = 1;
    info.aud_sample_fmt = 8;
    info.aud_sample_rate = 48000;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(player.playSound(&info), 1) << "the caller drops the buffer and goes on";
    player.playSoundStop();
    player.setVolumeGain(0.5f);
    EXPECT_FLOAT_EQ(player.volumeGain(), 0.5f);
}

}  // namespace
