#include "CompositeSource.h"
#include "FFMpegDecoder.h"
#include "LocalMediaInput.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

struct Picture {
    double dpts;
    int width;
    int height;
    int format;
    int linesize;
    int channel;
    int firstPixel;  // red value of the top-left pixel, converted with the adjustment set
    bool planes;     // Y, U and V each there, held in the record's own frame
    uint64_t serial;
};

// Takes pictures off the decoder's queue as the play thread and a view would, until the stream
// ends or `limit` pictures have come.
// Waits until the decoder has carried out the seek asked for, as the play thread does before it
// takes pictures; false after 30 s.
bool seekCarriedOut(FFMpegDecoder &decoder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (decoder.seekStatus() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return decoder.seekStatus() == 0;
}

std::vector<Picture> takePictures(FFMpegDecoder &decoder, size_t limit = 100000)
{
    std::vector<Picture> pictures;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pictures.size() < limit && std::chrono::steady_clock::now() < deadline) {
        const int status = decoder.video_fs;
        if (_DEC_INFO *head = decoder.decQVideo->get_first()) {
            const std::vector<uint8_t> rgb = pictureToRgb24(*head, pictureAdjust::brightness, pictureAdjust::contrast);
            pictures.push_back({head->dpts, head->nWidth, head->nHeight, head->nFormat, head->linesize[0],
                                head->nChannel, rgb.empty() ? -1 : rgb[0],
                                head->frame && head->data[0] && head->data[1] && head->data[2]
                                    && head->data[0] == head->frame->data[0],
                                head->nSerial});
            decoder.decQVideo->remove_first();
            head->bSet = 0;
            if (decoder.decQAudio)
                decoder.decQAudio->remove_all();
        } else if (status == 1) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return pictures;
}

TEST(FFMpegDecoder, GivesYuvPicturesInTimeOrderAndMonoSound)
{
    const QString path = media::frontWithSound();
    ASSERT_FALSE(path.isEmpty());
    FFMpegDecoder decoder;
    ASSERT_EQ(decoder.openFile(path), 0);
    EXPECT_EQ(decoder.video_fs, 0);
    EXPECT_EQ(decoder.audio_fs, 0);
    EXPECT_NEAR(decoder.getPlayLength(), 2.0, 0.05);
    ASSERT_EQ(decoder.playFile(), 0);

    // Sound first: the beeps come out as mono 16-bit records stamped from 0 on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    _DEC_INFO *sound = nullptr;
    while (!(sound = decoder.decQAudio->get_first()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->nStreamType, 1);
    EXPECT_EQ(sound->aud_sample_rate, 48000);
    EXPECT_EQ(sound->aud_channels, 1);
    EXPECT_EQ(sound->linesize[0], 1024 * 2) << "one AAC frame of 1024 samples, 2 bytes each";
    EXPECT_LT(sound->dpts, 0.05);

    const std::vector<Picture> pictures = takePictures(decoder);
    decoder.stopFile();
    ASSERT_EQ(pictures.size(), 60u) << "every picture, including those the codec held at the end";
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].format, AV_PIX_FMT_YUV420P) << "as decoded, not converted";
        EXPECT_TRUE(pictures[i].planes) << "the codec's planes, referenced in the record";
        EXPECT_EQ(pictures[i].width, 320);
        EXPECT_EQ(pictures[i].height, 180);
        EXPECT_GE(pictures[i].linesize, 320);
        if (i > 0)
            EXPECT_GT(pictures[i].serial, pictures[i - 1].serial) << "each picture has a number of its own";
        EXPECT_EQ(pictures[i].channel, 0);
        EXPECT_NEAR(pictures[i].dpts, i / 30.0, 0.002);
    }
    EXPECT_EQ(decoder.video_fs, 1);
    decoder.closeFile();
    EXPECT_EQ(decoder.decQVideo, nullptr);
}

struct ColourCase {
    int bright, contrast;
    int scalerBright, scalerContrast;
};

class ScalerColourTable : public testing::TestWithParam<ColourCase> {};

TEST_P(ScalerColourTable, MapsTheUserValues)
{
    const ColourCase c = GetParam();
    const ScalerColour colour = ScalerColour::fromUser(c.bright, c.contrast);
    EXPECT_EQ(colour.brightness, c.scalerBright);
    EXPECT_EQ(colour.contrast, c.scalerContrast);
    EXPECT_EQ(colour.saturation, 65536);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScalerColourTable, testing::Values(
    ColourCase{10, 10, 6554, 72090},
    ColourCase{0, 0, 0, 65536},
    ColourCase{-50, -50, -32767, 32768},
    ColourCase{50, 50, 32768, 98304}));

int firstPixelWith(const QString &path, int bright, int contrast)
{
    FFMpegDecoder decoder;
    decoder.setBright(bright);
    decoder.setContrast(contrast);
    if (decoder.openFile(path) != 0 || decoder.playFile() != 0)
        return -1;
    const std::vector<Picture> pictures = takePictures(decoder, 1);
    decoder.stopFile();
    return pictures.empty() ? -1 : pictures.front().firstPixel;
}

TEST(FFMpegDecoder, BrightnessAndContrastReachThePictures)
{
    const QString grey = media::make("grey.mp4", {"-f", "lavfi", "-i", "color=c=0x808080:size=64x36:rate=10",
                                                  "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(grey.isEmpty());
    const int neutral = firstPixelWith(grey, 0, 0);
    const int start = firstPixelWith(grey, 10, 10);
    const int dark = firstPixelWith(grey, -50, 0);
    firstPixelWith(grey, 10, 10);  // the values are shared by every decoder: put the start back
    ASSERT_GE(neutral, 0);
    EXPECT_NEAR(neutral, 130, 4) << "limited-range grey stretched to full range";
    EXPECT_GT(start, neutral + 15);
    EXPECT_LT(dark, neutral - 60);
}

TEST(FFMpegDecoder, EachChannelTakesItsOwnVideoStream)
{
    const QString two = media::make("two-streams.mp4",
        media::testPicture(320, 180) + media::testPicture(160, 96)
            + QStringList{"-map", "0", "-map", "1", "-t", "1"} + media::h264());
    const QString one = media::rearSilent();
    ASSERT_FALSE(two.isEmpty());
    struct Case {
        QString path;
        uint64_t id;
        int width;
    };
    for (const Case &c : {Case{two, 0, 320}, Case{two, 1, 160}, Case{one, 0, 320}, Case{one, 1, 320}}) {
        FFMpegDecoder decoder;
        decoder.myID = c.id;
        ASSERT_EQ(decoder.openFile(c.path), 0);
        ASSERT_EQ(decoder.playFile(), 0);
        const std::vector<Picture> pictures = takePictures(decoder, 1);
        decoder.stopFile();
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].width, c.width) << "decoder " << c.id;
        EXPECT_EQ(pictures[0].channel, int(c.id));
    }
}

TEST(FFMpegDecoder, RearChannelNeverOpensSound)
{
    FFMpegDecoder decoder;
    decoder.myID = 1;
    ASSERT_EQ(decoder.openFile(media::frontWithSound()), 0);
    EXPECT_EQ(decoder.audio_fs, -1);
    EXPECT_EQ(decoder.decQAudio, nullptr);
    EXPECT_EQ(decoder.audioStreamIndex(), -1);
}

class DecoderSeek : public testing::TestWithParam<double> {};

TEST_P(DecoderSeek, DecodesFromAKeyFrameAtOrBeforeTheTarget)
{
    // Key frames every 3 s: a seek that went to the next key frame would land after the target.
    const QString path = media::make("sparse-keys.mp4", media::testPicture(160, 96)
                                                           + QStringList{"-t", "12"} + media::h264(90));
    ASSERT_FALSE(path.isEmpty());
    const double target = GetParam();
    FFMpegDecoder decoder;
    ASSERT_EQ(decoder.openFile(path), 0);
    ASSERT_EQ(decoder.playFile(), 0);
    takePictures(decoder, 3);
    // No check that the seek is still pending here: with pictures decoded straight into their
    // records, the threads may carry a seek on this small file out before the next line runs.
    decoder.setPosition(target);
    ASSERT_TRUE(seekCarriedOut(decoder));
    std::vector<Picture> pictures = takePictures(decoder, 60);
    decoder.stopFile();
    ASSERT_FALSE(pictures.empty());
    const double first = pictures.front().dpts;
    // Decoding began at a key frame at or before the target: had the seek gone to the next key
    // frame (3 s apart) the pictures from the target up to it would be missing.
    EXPECT_NEAR(first, target, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Targets, DecoderSeek, testing::Values(1.0, 5.0, 7.0, 11.5));

TEST(FFMpegDecoder, ASeekRightAfterPlayFileIsCarriedOut)
{
    const QString path = media::make("sparse-keys.mp4", media::testPicture(160, 96)
                                                           + QStringList{"-t", "12"} + media::h264(90));
    FFMpegDecoder decoder;
    ASSERT_EQ(decoder.openFile(path), 0);
    ASSERT_EQ(decoder.playFile(), 0);
    decoder.setPosition(8.0);  // before the new threads have had a chance to run
    // A picture the threads decoded before the request may sit in the queue until the seek
    // empties it; the play thread waits for the seek too.
    ASSERT_TRUE(seekCarriedOut(decoder));
    const std::vector<Picture> pictures = takePictures(decoder, 1);
    decoder.stopFile();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_DOUBLE_EQ(pictures[0].dpts, 8.0) << "decoded from the key frame at 6 s, queued from 8 s";
}

// A seek asked while the reader is busy filling its queue (right after another seek) must not let
// a packet read before it through: its picture would be shown in place of the target.
TEST(FFMpegDecoder, NoPacketReadBeforeASeekIsDecodedAfterIt)
{
    const QString path = media::make("sparse-keys.mp4", media::testPicture(160, 96)
                                                           + QStringList{"-t", "12"} + media::h264(90));
    ASSERT_FALSE(path.isEmpty());
    FFMpegDecoder decoder;
    ASSERT_EQ(decoder.openFile(path), 0);
    ASSERT_EQ(decoder.playFile(), 0);
    const auto seekDone = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (decoder.seekStatus() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return decoder.seekStatus() == 0;
    };
    for (int round = 0; round < 60; ++round) {
        decoder.setPosition(7.0);
        ASSERT_TRUE(seekDone());
        // The reader now reads on from 6 s as fast as it can; the second seek lands in that run.
        if (round % 3)
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 3)));
        decoder.setPosition(1.0);
        ASSERT_TRUE(seekDone());
        const std::vector<Picture> pictures = takePictures(decoder, 1);
        ASSERT_EQ(pictures.size(), 1u);
        ASSERT_NEAR(pictures[0].dpts, 1.0, 0.001) << "round " << round;
    }
    decoder.stopFile();
}

TEST(FFMpegDecoder, OpensOnlyLocalFiles)
{
    EXPECT_EQ(FFMpegDecoder::localUrl("/tmp/a b.mp4"), QByteArray("file:/tmp/a b.mp4"));
    EXPECT_EQ(FFMpegDecoder::localUrl("file:///tmp/a%20b.mp4"), QByteArray("file:/tmp/a b.mp4"));
    EXPECT_EQ(FFMpegDecoder::localUrl("concat:/a.mp4|/b.mp4"), QByteArray("file:concat:/a.mp4|/b.mp4"));

    const QString path = media::rearSilent();
    FFMpegDecoder decoder;
    EXPECT_EQ(decoder.openFile("file://" + path), 0) << "a file URL is opened as its path";
    decoder.closeFile();
    // Through the concatenation protocol this name would open the real file twice over.
    EXPECT_EQ(decoder.openFile("concat:" + path + "|" + path), -1);
    EXPECT_EQ(decoder.openFile("subfile:,start,0,end,0,:" + path), -1);
    EXPECT_EQ(decoder.openFile(media::folder().filePath("missing.mp4")), -1);
    EXPECT_EQ(decoder.decQVideo, nullptr);
}

// Every reader of a user's file opens it through one helper: a file whose name looks like a URL
// of another protocol is that file, and nothing else is reached through its name.
TEST(LocalMediaInput, ANameLikeAProtocolUrlIsAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(media::rearSilent(), dir.filePath("http:clip.mp4")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    AVFormatContext *context = nullptr;
    EXPECT_EQ(openLocalMedia(&context, "http:clip.mp4"), 0);
    avformat_close_input(&context);
    EXPECT_LT(openLocalMedia(&context, "concat:" + media::rearSilent() + "|" + media::rearSilent()), 0);
    EXPECT_EQ(context, nullptr);
    {
        CompositeSource source;
        EXPECT_EQ(source.open("http:clip.mp4", false), QString());
    }
    QDir::setCurrent(previous);
}

TEST(FFMpegDecoder, PlaysAVideoStreamWithoutADuration)
{
    // An MPEG transport stream states no duration for its streams.
    const QString path = media::make("no-duration.ts", media::testPicture(160, 96) + QStringList{"-t", "1"}
                                                          + media::h264() + QStringList{"-f", "mpegts"});
    ASSERT_FALSE(path.isEmpty());
    FFMpegDecoder decoder;
    ASSERT_EQ(decoder.openFile(path), 0);
    ASSERT_EQ(decoder.playFile(), 0);
    const std::vector<Picture> pictures = takePictures(decoder);
    decoder.stopFile();
    EXPECT_EQ(pictures.size(), 30u);
}

QStringList readErrorLines;

void collectReadErrors(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "tandem.decoder" && message.startsWith("error in reading a packet"))
        readErrorLines << message;
}

TEST(FFMpegDecoder, RepeatedReadErrorsEndTheStreamQuietly)
{
    // Index at the front, then the media data cut short: every later read fails, as when the card
    // is pulled out mid-play.
    const QString whole = media::make("faststart.mp4", media::testPicture(160, 96)
                                                          + QStringList{"-t", "4"} + media::h264()
                                                          + QStringList{"-movflags", "+faststart"});
    ASSERT_FALSE(whole.isEmpty());
    const QString cut = media::folder().filePath("cut.mp4");
    QFile::remove(cut);
    ASSERT_TRUE(QFile::copy(whole, cut));
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 3));
    file.close();

    QLoggingCategory::setFilterRules("tandem.decoder.debug=true");
    readErrorLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(collectReadErrors);
    FFMpegDecoder decoder;
    ASSERT_EQ(decoder.openFile(cut), 0);
    ASSERT_EQ(decoder.playFile(), 0);
    const std::vector<Picture> pictures = takePictures(decoder);
    const int status = decoder.video_fs;
    decoder.stopFile();
    qInstallMessageHandler(previous);
    EXPECT_EQ(status, 1);
    EXPECT_GT(pictures.size(), 0u);
    EXPECT_LT(pictures.size(), 120u);
    EXPECT_LE(readErrorLines.size(), 1);
}

}  // namespace
