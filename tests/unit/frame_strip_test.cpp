#include "FrameStrip.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

// The sample card's pictures carry their frame number as a strip of blocks; read back from the
// decoded pictures, shown as large as they come or as small as the rear view, it is the frame's
// index in its file. Pictures without a readable strip give -1 rather than a wrong number.
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

QString cardFile(const char *name)
{
    const QString card = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
    if (card.isEmpty())
        return {};
    const QString path = QDir(card).filePath(QStringLiteral("Record/") + QLatin1String(name));
    return QFileInfo::exists(path) ? path : QString();
}

// The pictures ffmpeg makes of its input arguments, as RGB; empty on failure.
std::vector<QImage> ffmpegPictures(const QStringList &input, const QStringList &filter, int count)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-v", "error", "-nostdin"} + input + filter
                     + QStringList{"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray data = ffmpeg.readAllStandardOutput();
    const int size = kWidth * kHeight * 3;
    if (data.size() != qsizetype(size) * count) {
        ADD_FAILURE() << "ffmpeg gave " << data.size() << " bytes for " << count << " pictures";
        return {};
    }
    std::vector<QImage> pictures;
    for (int i = 0; i < count; ++i) {
        const auto *bytes = reinterpret_cast<const uchar *>(data.constData()) + qsizetype(size) * i;
        pictures.push_back(QImage(bytes, kWidth, kHeight, kWidth * 3, QImage::Format_RGB888).copy());
    }
    return pictures;
}

// The pictures at these frame indexes of a recording, in order.
std::vector<QImage> decodeFrames(const QString &path, const std::vector<int> &frames)
{
    QStringList picks;
    for (int frame : frames)
        picks << QStringLiteral("eq(n\\,%1)").arg(frame);
    return ffmpegPictures({"-i", path}, {"-vf", "select=" + picks.join('+')}, int(frames.size()));
}

// A picture as a video view shows it.
struct View {
    const char *name;
    int width;
    int height;
    Qt::TransformationMode mode;
    bool dimmed;  // brightness turned down to half
};

const View kViews[] = {
    {"as decoded", kWidth, kHeight, Qt::SmoothTransformation, false},
    {"608x342 smooth", 608, 342, Qt::SmoothTransformation, false},
    {"608x342 nearest", 608, 342, Qt::FastTransformation, false},
    {"360x203 smooth", 360, 203, Qt::SmoothTransformation, false},
    {"360x203 nearest", 360, 203, Qt::FastTransformation, false},
    {"360x203 dimmed", 360, 203, Qt::SmoothTransformation, true},
};
const View kRearView = {"rear view", 360, 203, Qt::SmoothTransformation, false};

QImage shown(const QImage &picture, const View &view)
{
    QImage image = picture.scaled(view.width, view.height, Qt::IgnoreAspectRatio, view.mode)
                       .convertToFormat(QImage::Format_RGB32);
    if (view.dimmed) {
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(qRed(line[x]) / 2, qGreen(line[x]) / 2, qBlue(line[x]) / 2);
        }
    }
    return image;
}

struct Recording {
    const char *file;
    std::vector<int> frames;
};

// Between them the frames set and clear every bit a recording's frame count reaches, on both
// channels and in both formats.
const Recording kRecordings[] = {
    {"2018-03-01-09h-05m-30s_F_normal.mp4", {0, 1, 29, 30, 170, 341, 511, 599}},
    {"2018-03-01-09h-05m-30s_R_normal.mp4", {0, 170, 341, 598}},
    {"2018-03-01-10h-15m-00s_F_normal.avi", {0, 42, 85, 119}},
    {"2018-03-01-10h-15m-00s_R_normal.avi", {1, 42, 85, 118}},
};

class FrameStripRecording : public ::testing::TestWithParam<Recording> {};

TEST_P(FrameStripRecording, readsEachPicturesIndexAtEveryViewSize)
{
    const Recording &recording = GetParam();
    const QString path = cardFile(recording.file);
    if (path.isEmpty())
        GTEST_SKIP() << "TANDEM_SAMPLE_CARD does not hold " << recording.file;
    const std::vector<QImage> pictures = decodeFrames(path, recording.frames);
    ASSERT_EQ(pictures.size(), recording.frames.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (const View &view : kViews)
            EXPECT_EQ(frameStripNumber(shown(pictures[i], view)), recording.frames[i]) << view.name;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleCard, FrameStripRecording, ::testing::ValuesIn(kRecordings),
                         [](const ::testing::TestParamInfo<Recording> &info) {
                             std::string name = info.param.file;
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

QImage filled(QColor colour)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(FrameStrip, picturesWithoutAStripGiveMinusOne)
{
    EXPECT_EQ(frameStripNumber(QImage()), -1);
    const std::vector<QImage> busy = ffmpegPictures({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30"},
                                                    {"-frames:v", "1"}, 1);
    ASSERT_EQ(busy.size(), 1u);
    const struct {
        const char *name;
        QImage picture;
    } cases[] = {
        {"black", filled(Qt::black)},
        {"white", filled(Qt::white)},
        {"the front background", filled(QColor(0x1a, 0x3a, 0x6e))},
        {"a test pattern", busy.front()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(frameStripNumber(c.picture), -1) << c.name;
        EXPECT_EQ(frameStripNumber(shown(c.picture, kRearView)), -1) << c.name << " at 360x203";
    }
}

// Paints block `index` of the strip (0 is the start pattern's white block) in a full-size picture.
void paintBlock(QImage &picture, int index, QColor colour)
{
    const int block = picture.width() / 40;
    for (int y = block / 2; y < block / 2 + block; ++y) {
        for (int x = block / 2 + index * block; x < block / 2 + (index + 1) * block; ++x)
            picture.setPixelColor(x, y, colour);
    }
}

TEST(FrameStrip, damagedOrMisplacedStripsGiveMinusOne)
{
    const QString path = cardFile("2018-03-01-09h-05m-50s_F_normal.mp4");
    if (path.isEmpty())
        GTEST_SKIP() << "TANDEM_SAMPLE_CARD does not hold a card";
    // 85 is 1010101 in binary: four ones, so its parity block is black.
    const std::vector<QImage> pictures = decodeFrames(path, {85});
    ASSERT_EQ(pictures.size(), 1u);
    const QImage intact = pictures.front().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(frameStripNumber(intact), 85);

    const int lowestBit = 15;
    const int parity = 16;
    const struct {
        const char *name;
        int block;
        QColor colour;
    } damages[] = {
        {"lowest bit cleared", lowestBit, Qt::black},
        {"second lowest bit set", lowestBit - 1, Qt::white},
        {"parity set", parity, Qt::white},
        {"start white blacked out", 0, Qt::black},
        {"start black whitened", 1, Qt::white},
        {"stop white blacked out", 18, Qt::black},
        {"a bit neither black nor white", lowestBit, Qt::gray},
    };
    for (const auto &damage : damages) {
        QImage picture = intact;
        paintBlock(picture, damage.block, damage.colour);
        EXPECT_EQ(frameStripNumber(picture), -1) << damage.name;
        EXPECT_EQ(frameStripNumber(shown(picture, kRearView)), -1) << damage.name << " at 360x203";
    }

    // Shown with bars above and below in a view of another shape, or flipped left to right.
    QImage letterboxed(360, 263, QImage::Format_RGB32);
    letterboxed.fill(Qt::black);
    const QImage small = shown(intact, kRearView);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x)
            letterboxed.setPixel(x, 30 + y, small.pixel(x, y));
    }
    EXPECT_EQ(frameStripNumber(letterboxed), -1) << "letterboxed";
    EXPECT_EQ(frameStripNumber(intact.mirrored(true, false)), -1) << "mirrored";
}

}  // namespace
