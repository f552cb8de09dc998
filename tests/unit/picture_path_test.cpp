// The picture path below the views: the colour transform the views' shader applies against
// FFmpeg's own conversion, pictures kept as decoded, formats converted once, the ring's size and
// hardware decoding's fall-back to software.
#include "FFMpegDecoder.h"
#include "MediaFixtures.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A yuv420p picture of every kind of colour: Y runs across, U down, V across a block pattern.
struct YuvPicture {
    _DEC_INFO info;
    AVFrame *frame = av_frame_alloc();

    // The width must be above 1, as the luma ramp divides by width - 1, and both sizes should be
    // even for the halved chroma planes. `info` points into the frame's planes, so it can be used
    // only while this object lives.
    YuvPicture(int width, int height, int colorSpace, int colorRange)
    {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        av_frame_get_buffer(frame, 0);
        // At width 64 luma runs 0, 4, 8 and so on to 255, which also covers levels outside the
        // limited range of 16 to 235. Rows are found by linesize, which may be larger than the
        // width.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(x * 255 / (width - 1));
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                // At 64x32, U climbs from 16 to 226 in steps of 14. V moves by 37 for each block
                // of four columns and wraps at 225: 16, 53, 90 up to 238, then 50.
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(16 + (y * 224) / (height / 2));
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(16 + ((x / 4) * 37) % 225);
            }
        }
        info.nWidth = width;
        info.nHeight = height;
        info.nFormat = AV_PIX_FMT_YUV420P;
        info.nColorSpace = colorSpace;
        info.nColorRange = colorRange;
        info.frame = frame;
        for (int i = 0; i < 3; ++i) {
            info.data[i] = frame->data[i];
            info.linesize[i] = frame->linesize[i];
        }
    }
    ~YuvPicture() { av_frame_free(&frame); }
};

struct ColourCase {
    int colorSpace, colorRange, bright, contrast;
};

class ShaderTransform : public testing::TestWithParam<ColourCase> {};

// What the shader computes, in levels, against the scaler's RGB of the same picture.
TEST_P(ShaderTransform, MatchesFFmpegsConversion)
{
    const ColourCase c = GetParam();
    YuvPicture picture(64, 32, c.colorSpace, c.colorRange);
    const std::vector<uint8_t> reference = pictureToRgb24(picture.info, c.bright, c.contrast);
    ASSERT_EQ(reference.size(), 64u * 32 * 3);
    const PictureColour colour = PictureColour::forPicture(c.colorSpace, c.colorRange, c.bright, c.contrast);
    int worst = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The samples go in as plain fractions of 255, so black level and chroma centre have
            // to be covered by the offset. One chroma sample serves a 2x2 block, without
            // interpolation.
            const double in[3] = {picture.frame->data[0][y * picture.frame->linesize[0] + x] / 255.0,
                                  picture.frame->data[1][(y / 2) * picture.frame->linesize[1] + x / 2] / 255.0,
                                  picture.frame->data[2][(y / 2) * picture.frame->linesize[2] + x / 2] / 255.0};
            for (int k = 0; k < 3; ++k) {
                // The matrix is stored column by column: element i * 3 + k is the weight of input
                // i in output k, so red takes elements 0, 3 and 6.
                double out = colour.offset[k];
                for (int i = 0; i < 3; ++i)
                    out += colour.matrix[i * 3 + k] * in[i];
                // Clamping comes before scaling because the reference is held in bytes: a result
                // of 1.1 would otherwise give 281 and count as 26 levels off 255.
                const int level = int(std::lround(std::min(1.0, std::max(0.0, out)) * 255));
                worst = std::max(worst, std::abs(level - int(reference[(y * 64 + x) * 3 + k])));
            }
        }
    }
    EXPECT_LE(worst, 3) << "levels apart from FFmpeg's RGB at worst";
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderTransform, testing::Values(
    ColourCase{AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 0, 0},
    ColourCase{AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, 10, 10},
    ColourCase{AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, -50, 50},
    ColourCase{AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 0, 0},
    ColourCase{AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 50, -50},
    ColourCase{AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, 10, 10},
    ColourCase{AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, -20, 30}));

// Log lines of tandem.decoder, caught while a test runs.
struct DecoderLog {
    // Qt's message handler is a plain function with no object behind it, so the lines and their
    // lock are static and shared by all DecoderLog objects. The lock is there because messages can
    // arrive from other threads.
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // Messages of other categories are dropped while this handler is installed; they are not
        // passed on to the previous one.
        if (context.category && QByteArray(context.category) == "tandem.decoder") {
            std::lock_guard<std::mutex> guard(lock());
            lines() << message;
        }
    }
    DecoderLog()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tandem.decoder.info=true"));
        std::lock_guard<std::mutex> guard(lock());
        // Emptied before the handler goes in, so that lines from an earlier test cannot satisfy
        // this one.
        lines().clear();
        previous = qInstallMessageHandler(handler);
    }
    ~DecoderLog() { qInstallMessageHandler(previous); }
    QString all()
    {
        std::lock_guard<std::mutex> guard(lock());
        return lines().join('\n');
    }
    QtMessageHandler previous;
};

// The preferences go to a folder of the test's own, not the user's.
struct Preferences {
    QTemporaryDir dir;
    explicit Preferences(const QString &hardware)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tandem"));
        // The path applies to QSettings objects created after this call, so it has to be set
        // before the one below is made and before a decoder reads the preference.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings preferences(QStringLiteral("Tandem"), QStringLiteral("Tandem"));
        // An empty string removes the key, which lets a test see the default rather than a stored
        // value.
        if (hardware.isEmpty())
            preferences.remove(QStringLiteral("HardwareDecoding"));
        else
            preferences.setValue(QStringLiteral("HardwareDecoding"), hardware);
        preferences.sync();
    }
};

// The first picture the decoder queues, with the queue's length when it stopped growing.
struct FirstPicture {
    // The -1 values match no real format or level, so a recording that fails to open cannot pass
    // for a decoded one.
    int format = -1;
    int width = 0;
    int firstRed = -1;
    int queued = 0;
};

FirstPicture decodeFirst(const QString &path)
{
    FirstPicture result;
    FFMpegDecoder decoder;
    if (decoder.openFile(path) != 0 || decoder.playFile() != 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Nobody takes pictures off: the ring fills and the decoder waits.
    int last = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Two equal sizes 300 ms apart mean the ring has stopped growing; asking for more than 0
        // keeps a slow start from looking like a full ring. After 20 seconds the wait is given up
        // and the size reached so far is used.
        const int now = decoder.decQVideo->size();
        if (now == last && now > 0)
            break;
        last = now;
    }
    result.queued = decoder.decQVideo->size();
    if (_DEC_INFO *head = decoder.decQVideo->get_first()) {
        result.format = head->nFormat;
        result.width = head->nWidth;
        // With brightness and contrast at 0 the first byte is the red of the top left pixel as
        // decoded.
        const std::vector<uint8_t> rgb = pictureToRgb24(*head, 0, 0);
        result.firstRed = rgb.empty() ? -1 : rgb[0];
    }
    decoder.stopFile();
    return result;
}

}  // namespace

TEST(PicturePath, TheRingHoldsWhatTheClockNeedsNotTwentyPictures)
{
    const FirstPicture first = decodeFirst(media::rearSilent());
    // Together the two bounds accept 5 to 8 pictures.
    EXPECT_GT(first.queued, 4) << "the pre-roll waits for more than 4";
    EXPECT_LE(first.queued, 8);
}

TEST(PicturePath, OtherFormatsAreConvertedOnceToYuv420p)
{
    // The source has full-size chroma planes, so finding yuv420p in the ring shows that a
    // conversion took place. Plain red makes the expected level 255, with 6 levels allowed for
    // coding and rounding losses.
    const QString path = media::make("yuv444.mp4", {"-f", "lavfi", "-i", "color=c=0xff0000:size=64x36:rate=10",
                                                    "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv444p"});
    ASSERT_FALSE(path.isEmpty());
    const FirstPicture first = decodeFirst(path);
    EXPECT_EQ(first.format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(first.width, 64);
    EXPECT_NEAR(first.firstRed, 255, 6);
}

TEST(PicturePath, HardwareDecodingFallsBackToSoftwareWithoutADevice)
{
    Preferences preferences(QString());  // "auto" by default
    DecoderLog log;
    const FirstPicture first = decodeFirst(media::rearSilent());
    EXPECT_EQ(first.format, AV_PIX_FMT_YUV420P) << "decoded all the same, in software";
    const QString said = log.all();
    // Which line appears depends on the machine: no device, an FFmpeg built without VA-API, or a
    // device that works. The picture has to be yuv420p in all three cases.
    EXPECT_TRUE(said.contains("decodes in software: no VA-API device")
                || said.contains("decodes in software: FFmpeg has no VA-API")
                || said.contains("decodes with VA-API"))
        << said.toStdString();
}

TEST(PicturePath, HardwareDecodingOffDecodesInSoftware)
{
    // Written before the decoder is opened, so that the setting is in place when it chooses how to
    // decode.
    Preferences preferences(QStringLiteral("off"));
    EXPECT_FALSE(hardwareDecodingAllowed());
    DecoderLog log;
    const FirstPicture first = decodeFirst(media::rearSilent());
    EXPECT_EQ(first.format, AV_PIX_FMT_YUV420P);
    EXPECT_TRUE(log.all().contains("decodes in software: hardware decoding is off (HardwareDecoding=off)"))
        << log.all().toStdString();
}

TEST(PicturePath, HardwareDecodingIsAutoByDefault)
{
    Preferences preferences(QString());
    EXPECT_TRUE(hardwareDecodingAllowed());
    // This second object moves the settings to a new folder of its own, so a stored "auto" is
    // checked apart from the missing key above.
    Preferences on(QStringLiteral("auto"));
    EXPECT_TRUE(hardwareDecodingAllowed());
}
