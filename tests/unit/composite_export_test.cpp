/*
 * Exports spans of sample recordings with exportComposite and measures the written files with
 * ffprobe and ffmpeg. The fixture builds each request and gives each test its own temporary output
 * directory. Frame numbers carried in the sample pictures, read back by frameStripNumber, show
 * which source picture landed where. Further tests cancel, take a source away or put files in the
 * way, then check what the directory still holds. The last two suites check the overlay's text and
 * the division of a span into pieces without exporting. Tests skip themselves when the sample
 * recordings are not found.
 */
#include "CompositeExport.h"
#include "CompositeOverlayText.h"
#include "CompositeSpan.h"
#include "DecimalCommaLocale.h"
#include "FrameStrip.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

constexpr double kFrame = 1.0 / 30;
constexpr int kWidth = 640;  // small pictures keep the tests quick; the size is the request's

QString recording(const QString &name)
{
    return QDir(qEnvironmentVariable("TANDEM_SAMPLE_CARD")).filePath(QStringLiteral("Record/") + name);
}

// A front and its rear on the sample card, by the start time in their names.
ExportPiece piece(const QString &start, const QString &mode = QStringLiteral("normal"))
{
    const QString front = recording(QStringLiteral("%1_F_%2.mp4").arg(start, mode));
    const QString rear = recording(QStringLiteral("%1_R_%2.mp4").arg(start, mode));
    // A rear that is not on the card becomes an empty path, which is how a request says that none
    // was recorded.
    return {front, QFile::exists(rear) ? rear : QString()};
}

// Waits up to two minutes. A program that cannot start, runs too long or exits with an error marks
// the test as failed but does not stop it, so callers still get whatever output there was and must
// cope with an empty array.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// What ffprobe tells about one exported file. The defaults describe a file of which nothing could
// be read.
struct Probe {
    int width = 0;
    int height = 0;
    int pictures = 0;
    double seconds = 0;       // the file's
    double soundSeconds = -1; // -1: no sound
    QList<double> pictureTimes;
};

Probe probe(const QString &path)
{
    const QJsonObject info = QJsonDocument::fromJson(
        run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height,nb_frames,duration",
                        "-show_entries", "format=duration", "-show_entries", "packet=pts_time,stream_index",
                        "-of", "json", path})).object();
    Probe result;
    // ffprobe writes durations, times and frame counts as JSON strings, so they are taken as text
    // first; width and height are plain numbers.
    result.seconds = info["format"].toObject()["duration"].toString().toDouble();
    // Packets name their stream by index only, so the video's is remembered. With no video it
    // stays -1, which matches no packet.
    int videoIndex = -1;
    const QJsonArray streams = info["streams"].toArray();
    for (int i = 0; i < streams.size(); ++i) {
        const QJsonObject stream = streams[i].toObject();
        if (stream["codec_type"].toString() == "video") {
            videoIndex = i;
            result.width = stream["width"].toInt();
            result.height = stream["height"].toInt();
            result.pictures = stream["nb_frames"].toString().toInt();
        } else if (stream["codec_type"].toString() == "audio" && stream["codec_name"].toString() == "aac") {
            // Set for AAC sound alone, so a file with another codec counts as having no sound and
            // fails the duration checks.
            result.soundSeconds = stream["duration"].toString().toDouble();
        }
    }
    for (const QJsonValue &packet : info["packets"].toArray()) {
        if (packet.toObject()["stream_index"].toInt() == videoIndex)
            result.pictureTimes << packet.toObject()["pts_time"].toString().toDouble();
    }
    // Packets are listed in the order they are stored, which differs from the order of showing
    // when the encoder uses B-frames. Sorted, neighbouring times can be compared.
    std::sort(result.pictureTimes.begin(), result.pictureTimes.end());
    return result;
}

// Every picture of a file, in grey.
QList<QImage> pictures(const QString &path, int width, int height)
{
    const QByteArray raw = run("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    QList<QImage> images;
    // Grey takes one byte a pixel with no padding, so 640x360 is 230400 bytes a picture. The loop
    // below needs the check for a size above zero, or it would never advance; an incomplete last
    // picture is left out. Each QImage is copied because it would otherwise point into raw, which
    // is gone on return.
    const int size = width * height;
    for (int at = 0; size > 0 && at + size <= raw.size(); at += size)
        images << QImage(reinterpret_cast<const uchar *>(raw.constData() + at), width, height, width,
                         QImage::Format_Grayscale8).copy();
    return images;
}

// The mean difference of two pictures' grey levels over a rectangle.
double meanDifference(const QImage &a, const QImage &b, const QRect &area, bool mirrorB = false)
{
    // The rectangle must not be empty and must lie inside both pictures. QRect's right and bottom
    // are the last pixels inside it, hence the inclusive loops.
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Reads b from the right edge inwards: in a rectangle from 472 to 631, x = 472 is
            // compared with 631 and x = 473 with 630.
            const int bx = mirrorB ? area.left() + area.right() - x : x;
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(bx, y)));
        }
    }
    return sum / (area.width() * area.height());
}

// How many pixels of a rectangle are bright (the overlay's white letters) in one picture only.
int brightPixelsChanged(const QImage &a, const QImage &b, const QRect &area)
{
    // Counts crossings of the threshold, not differences, so small changes from encoding the
    // background do not add up as they would in a mean.
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            changed += (qGray(a.pixel(x, y)) > 200) != (qGray(b.pixel(x, y)) > 200);
    }
    return changed;
}

QStringList entries(const QString &directory)
{
    // Hidden entries are included because an unfinished export has a name that starts with a dot;
    // without them a leftover would go unnoticed.
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class CompositeExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so the tests may rely on the
        // recordings being there.
        if (!QFile::exists(piece("2018-03-01-09h-05m-30s").front))
            GTEST_SKIP() << "TANDEM_SAMPLE_CARD does not hold the sample card";
    }

    // Leaves the layout, the overlay and the mirroring at their defaults; tests that depend on
    // another value set it afterwards.
    ExportRequest request(QList<ExportPiece> pieces, double from, double to) const
    {
        ExportRequest r;
        r.pieces = pieces;
        r.from = from;
        r.to = to;
        r.directory = _out.path();
        r.width = kWidth;
        return r;
    }

    // The export's file, renamed to keep when given a name, so the same span can be exported again.
    QString exportOne(const ExportRequest &r, const QString &keepAs = {})
    {
        // The checks here are EXPECT because ASSERT needs a function that returns void. After a
        // failed export the returned path is empty.
        const ExportResult result = exportComposite(r, {});
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.files.size(), 1);
        if (keepAs.isEmpty() || result.files.isEmpty())
            return result.files.value(0);
        const QString kept = QDir(_out.path()).filePath(keepAs);
        EXPECT_TRUE(QFile::rename(result.files.first(), kept));
        return kept;
    }

    // Made anew for each test and removed with it, so a test may compare the directory's whole
    // content.
    QTemporaryDir _out;
};

// One row of the size table: the width asked for and the picture size that must come out.
struct LayoutCase {
    CompositeLayout layout;
    int width;
    QSize expected;
};

// Takes the parameter through WithParamInterface, since TestWithParam would bring in a second Test
// base beside the fixture's.
class CompositeLayoutTest : public CompositeExportTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(CompositeLayoutTest, HasTheSpansDurationTheLayoutsSizeAndSound)
{
    ExportRequest r = request({piece("2018-03-01-09h-05m-30s")}, 2.5, 4.0);
    r.layout = GetParam().layout;
    r.width = GetParam().width;
    const QString path = exportOne(r);
    const Probe p = probe(path);
    EXPECT_EQ(QSize(p.width, p.height), GetParam().expected);
    // 1.5 seconds are 45 pictures at 30 a second; the count, the file and the sound may each be
    // off by one frame.
    EXPECT_NEAR(p.pictures * kFrame, 1.5, kFrame);
    EXPECT_NEAR(p.seconds, 1.5, kFrame);
    EXPECT_NEAR(p.soundSeconds, 1.5, kFrame);
    // The first picture is the span's: the sample pictures carry their frame number.
    const QList<QImage> shown = pictures(path, p.width, p.height);
    ASSERT_FALSE(shown.isEmpty());
    if (r.layout == CompositeLayout::PictureInPicture) {
        // 2.5 seconds into the recording is frame 75. Checked only in the layout where the front
        // fills the whole picture.
        EXPECT_EQ(frameStripNumber(shown.first()), 75);
    }
}

// At 640 wide a 16:9 picture is 360 high. Side by side, each half is 320x180, giving 640x180;
// stacked, two of 360 give 720. The odd width 641 must come out as 640.
INSTANTIATE_TEST_SUITE_P(Layouts, CompositeLayoutTest,
                         ::testing::Values(LayoutCase{CompositeLayout::PictureInPicture, 1920, {1920, 1080}},
                                           LayoutCase{CompositeLayout::PictureInPicture, kWidth, {640, 360}},
                                           LayoutCase{CompositeLayout::SideBySide, kWidth, {640, 180}},
                                           LayoutCase{CompositeLayout::Stacked, kWidth, {640, 720}},
                                           LayoutCase{CompositeLayout::SideBySide, 641, {640, 180}}));

TEST_F(CompositeExportTest, OverlayChangesOnlyItsAreaAndFollowsTheSeconds)
{
    ExportRequest r = request({piece("2018-03-01-09h-05m-30s")}, 3.0, 5.0);
    const QList<QImage> with = pictures(exportOne(r, "with.mp4"), 640, 360);
    r.overlay = false;
    const QList<QImage> without = pictures(exportOne(r), 640, 360);
    // Two seconds at 30 a second; asserted because the checks below index up to picture 40.
    ASSERT_EQ(with.size(), 60);
    ASSERT_EQ(without.size(), 60);

    // The text sits at the bottom left; everything above it is the same pictures.
    const QRect text(10, 330, 300, 20);
    // The limit is not zero because the two files are encoded separately.
    const QRect above(0, 0, 640, 300);
    EXPECT_GT(meanDifference(with[10], without[10], text), 20);
    EXPECT_LT(meanDifference(with[10], without[10], above), 2);
    // The letters: a second later the time, speed and position have moved on; within it they stay.
    const QRect letters(10, 336, 300, 16);
    // Pictures 10, 12 and 40 lie at 3.33, 3.40 and 4.33 seconds of the recording, so the first two
    // share a second and the third is in the next.
    EXPECT_GT(brightPixelsChanged(with[10], with[40], letters), 20);
    EXPECT_EQ(brightPixelsChanged(with[10], with[12], letters), 0);
}

// The locale object lives to the end of the test, so the export and the last check both run under
// it. With a decimal comma strtod reads 0,5 as a half; with a decimal point it would stop at the
// comma and give 0.
TEST_F(CompositeExportTest, WorksInALanguageThatWritesADecimalComma)
{
    // The overlay's box colour, the sound's filters and the encoder's options all carry numbers
    // with a decimal point, which FFmpeg reads through the C library's locale.
    const DecimalCommaLocale french;
    if (!french.active())
        GTEST_SKIP() << "no French locale can be made here";
    ExportRequest r = request({piece("2018-03-01-09h-05m-30s")}, 3.0, 4.0);
    r.overlay = true;
    const ExportResult result = exportComposite(r, {});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_NEAR(probe(result.files.value(0)).seconds, 1.0, kFrame);
    // The caller's locale is as it was.
    EXPECT_EQ(std::strtod("0,5", nullptr), 0.5);
}

TEST_F(CompositeExportTest, MirroredRearIsTheInsetFlipped)
{
    ExportRequest r = request({piece("2018-03-01-09h-05m-30s")}, 3.0, 3.5);
    // Without the text, the rear's flip is the only thing that differs between the two exports.
    r.overlay = false;
    const QList<QImage> plain = pictures(exportOne(r, "plain.mp4"), 640, 360);
    r.mirrorRear = true;
    const QList<QImage> mirrored = pictures(exportOne(r), 640, 360);
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_EQ(plain.size(), mirrored.size());

    const QRect inset(640 - 160 - 8, 8, 160, 90);  // a quarter of the width, top right
    const QRect front(0, 120, 640, 200);
    // The first check shows that the inset changed at all, the second that reading it from right
    // to left restores the match, and the third that the front below the inset, which ends at row
    // 97, stayed as it was.
    EXPECT_GT(meanDifference(plain[5], mirrored[5], inset), 10);
    EXPECT_LT(meanDifference(plain[5], mirrored[5], inset, true), 3);
    EXPECT_LT(meanDifference(plain[5], mirrored[5], front), 1);
}

TEST_F(CompositeExportTest, SpanAcrossACutPlaysOnWithoutAGap)
{
    // Two recordings of one drive, five seconds each: the last two of one, the first two of the next.
    const ExportRequest r = request({piece("2018-03-01-09h-05m-50s"), piece("2018-03-01-09h-05m-55s")}, 3.0, 7.0);
    const QString path = exportOne(r);
    const Probe p = probe(path);
    EXPECT_NEAR(p.seconds, 4.0, kFrame);
    EXPECT_NEAR(p.soundSeconds, 4.0, kFrame);
    // The span takes 3 to 5 seconds of the first and 0 to 2 of the second, 60 pictures each. A
    // dropped or doubled picture at the cut would move a time by about 0.033, far beyond the 0.002
    // allowed below.
    ASSERT_EQ(p.pictureTimes.size(), 120);
    for (int i = 1; i < p.pictureTimes.size(); ++i)
        ASSERT_NEAR(p.pictureTimes[i] - p.pictureTimes[i - 1], kFrame, 0.002) << "at picture " << i;

    // Every picture once, in order: frames 90-149 of the first, then 0-59 of the second.
    const QList<QImage> shown = pictures(path, p.width, p.height);
    ASSERT_EQ(shown.size(), 120);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(frameStripNumber(shown[i]), i < 60 ? 90 + i : i - 60) << "at picture " << i;
}

// Covers both ways a rear can be absent: an empty path, and a path to a file that does not exist.
// Either way the export succeeds and keeps the size its layout has with a rear.
TEST_F(CompositeExportTest, MissingRearLeavesTheFrontAlone)
{
    struct Case {
        const char *what;
        ExportPiece piece;
        CompositeLayout layout;
        QSize size;
    };
    const Case cases[] = {
        {"no rear recorded", piece("2018-03-01-09h-06m-06s"), CompositeLayout::PictureInPicture, {640, 360}},
        {"rear gone", {piece("2018-03-01-09h-05m-30s").front, recording("gone_R.mp4")},
         CompositeLayout::SideBySide, {640, 180}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExportRequest r = request({c.piece}, 1.0, 2.0);
        r.layout = c.layout;
        r.overlay = false;
        const QString path = exportOne(r);
        const Probe p = probe(path);
        EXPECT_EQ(QSize(p.width, p.height), c.size);
        EXPECT_NEAR(p.pictures * kFrame, 1.0, kFrame);
        // Each case starts with an empty directory, so a file from the one before cannot be in its
        // way.
        QFile::remove(path);
    }
}

TEST_F(CompositeExportTest, CancelLeavesNothing)
{
    // Handed over by pointer, so it has to outlive the export.
    std::atomic<bool> cancel{false};
    ExportProgress progress;
    int reports = 0;
    progress.cancel = &cancel;
    // Cancels from inside the first report. Exactly one report is expected, which means the flag
    // is honoured before another is made.
    progress.report = [&](double, double) {
        ++reports;
        cancel = true;
    };
    const ExportResult result = exportComposite(request({piece("2018-03-01-09h-05m-30s")}, 0, 10), progress);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(entries(_out.path()), QStringList());
}

TEST_F(CompositeExportTest, MissingOrVanishingSourceLeavesNothing)
{
    QTemporaryDir card;
    const ExportPiece first = piece("2018-03-01-09h-05m-50s");
    const ExportPiece second = piece("2018-03-01-09h-05m-55s");
    // The second front is copied to a temporary directory so that the test can delete it without
    // touching the sample card.
    const QString copied = card.filePath(QFileInfo(second.front).fileName());
    ASSERT_TRUE(QFile::copy(second.front, copied));

    const ExportResult missing = exportComposite(request({{card.filePath("none_F.mp4"), {}}}, 0, 1), {});
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("none_F.mp4")) << missing.error.toStdString();
    EXPECT_EQ(entries(_out.path()), QStringList());

    // The second recording is taken away while the first is written, as a pulled card would.
    ExportProgress progress;
    // The first recording supplies half of the span, so a tenth is reached while it is still being
    // written. Later calls try to remove the file again, which merely fails.
    progress.report = [&](double fraction, double) {
        if (fraction > 0.1)
            QFile::remove(copied);
    };
    const ExportResult vanished = exportComposite(request({first, {copied, second.rear}}, 3, 7), progress);
    EXPECT_FALSE(vanished.ok);
    // A lost source has to be told apart from a cancel by the user: an error that names the file,
    // on a single line.
    EXPECT_FALSE(vanished.cancelled);
    EXPECT_TRUE(vanished.error.contains(QFileInfo(copied).fileName())) << vanished.error.toStdString();
    EXPECT_FALSE(vanished.error.contains('\n'));
    EXPECT_EQ(entries(_out.path()), QStringList());
}

TEST_F(CompositeExportTest, ExistingFileIsNeverReplaced)
{
    const ExportRequest r = request({piece("2018-03-01-09h-05m-30s")}, 1.0, 2.0);
    // compositeFileName gives the name the export would choose for this span, so the file is put
    // exactly in its way.
    const QString mine = QDir(_out.path()).filePath(compositeFileName(r, 1.0, 2.0));
    QFile file(mine);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
    file.close();

    const ExportResult result = exportComposite(r, {});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("already exists")) << result.error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's own file"));
    // The refused export must not leave a partial file beside the user's own either.
    EXPECT_EQ(entries(_out.path()), QStringList{QFileInfo(mine).fileName()});
}

TEST_F(CompositeExportTest, PartLeftByACrashNeitherBlocksNorIsTaken)
{
    const ExportRequest r = request({piece("2018-03-01-09h-05m-30s")}, 1.0, 1.5);
    const QString name = compositeFileName(r, 1.0, 1.5);
    // The same name with a dot in front and .part behind, as an interrupted export of this very
    // span would leave it.
    const QString left = QDir(_out.path()).filePath("." + name + ".part");
    QFile file(left);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half a file");
    file.close();

    const QString path = exportOne(r);
    EXPECT_EQ(QFileInfo(path).fileName(), name);
    // The finished file must be readable by other users, which a temporary file created for its
    // owner alone would not be.
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOther);
    // The old part is still there untouched and no second one has been added. The list is sorted
    // by name, with the dotted one first.
    EXPECT_EQ(entries(_out.path()), (QStringList{"." + name + ".part", name}));
}

TEST(CompositeOverlayText, LineOfASecondFromTheNameAndTheTelemetry)
{
    const QString front = recording("2018-03-01-09h-05m-30s_F_normal.mp4");
    if (!QFile::exists(front))
        GTEST_SKIP() << "TANDEM_SAMPLE_CARD does not hold the sample card";
    // The card's third fix (09:05:32) reads 26.33 knots at 47 24.3422 N, 122 15.1242 W; the first
    // two seconds have no fix yet.
    struct Case {
        const char *unit;
        double seconds;
        const char *line;
    };
    // 26.33 knots are 48.8 km/h, 30.3 mph and 13.5 m/s; only m/s keeps a decimal. 24.3422 minutes
    // divided by 60 give the .40570 of the latitude. At 2.9 the line is still that of second 2, so
    // times are cut, not rounded.
    const Case cases[] = {
        {"km/h", 2.0, "2018-03-01 09:05:32  49 km/h  47.40570 N 122.25207 W  normal"},
        {"km/h", 2.9, "2018-03-01 09:05:32  49 km/h  47.40570 N 122.25207 W  normal"},
        {"mph", 2.5, "2018-03-01 09:05:32  30 mph  47.40570 N 122.25207 W  normal"},
        {"m/s", 2.5, "2018-03-01 09:05:32  13.5 m/s  47.40570 N 122.25207 W  normal"},
        {"km/h", 0.5, "2018-03-01 09:05:30  no GPS fix  normal"},
    };
    for (const Case &c : cases) {
        const CompositeOverlayText text(front, 20.0, QString::fromLatin1(c.unit));
        EXPECT_EQ(text.lineAt(c.seconds).toStdString(), c.line) << c.unit << " at " << c.seconds;
    }
}

TEST(CompositeSpans, PiecesPlayOneAfterTheOther)
{
    const QString card = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
    if (card.isEmpty())
        GTEST_SKIP() << "TANDEM_SAMPLE_CARD is not set";
    ExportRequest r;
    // Two recordings of five seconds, so the drive runs from 0 to 10 and the cut lies at 5.
    r.pieces = {{card + "/Record/2018-03-01-09h-05m-50s_F_normal.mp4", {}},
                {card + "/Record/2018-03-01-09h-05m-55s_F_normal.mp4", {}}};
    struct Case {
        // from and to count along the whole drive, whereas firstFrom and lastTo count within their
        // own recording. lastOffset is where the last piece begins in the exported span.
        double from, to;
        int pieces;
        double firstFrom, lastTo, lastOffset;
    };
    // For 4.5 to 5.5 the first recording gives its last half second, 4.5 to 5, and the second its
    // 0 to 0.5, which starts 0.5 into the export. For 6 to 9 the first is left out, so the second
    // gives 1 to 4 at offset 0. An end of -1 means the end of the drive.
    const Case cases[] = {
        {0, -1, 2, 0, 5, 5},    // the whole drive
        {1, 4, 1, 1, 4, 0},     // inside the first
        {6, 9, 1, 1, 4, 0},     // inside the second
        {4.5, 5.5, 2, 4.5, 0.5, 0.5},
        {2, 99, 2, 2, 5, 3},    // past the end: to the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.from).arg(c.to).toStdString());
        r.from = c.from;
        r.to = c.to;
        QString error;
        const QList<CompositePieceSpan> spans = compositeSpans(r, error);
        ASSERT_EQ(spans.size(), c.pieces) << error.toStdString();
        EXPECT_DOUBLE_EQ(spans.first().from, c.firstFrom);
        EXPECT_NEAR(spans.last().to, c.lastTo, 1e-9);
        EXPECT_NEAR(spans.last().offset, c.lastOffset, 1e-9);
    }
    // A span without length gives no pieces and has to say why, so that callers can tell it from a
    // valid result.
    r.from = 3;
    r.to = 3;
    QString error;
    EXPECT_TRUE(compositeSpans(r, error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
