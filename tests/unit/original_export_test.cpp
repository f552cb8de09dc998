/*
 * Checks the camera's data box and the export of original recordings. The box tests build their
 * input in memory with cameraBox(), send it through parse(), span(), append() and box(), and read
 * the result back with parse() or gpsRecords(). The export tests need recordings from the folder
 * TANDEM_SAMPLE_CARD names and are skipped without them. They share a fixture that prepares a
 * request and an empty destination, then steer the export from its own progress callback or run it
 * through the service under an event loop.
 */
#include "CameraUserData.h"
#include "ExportService.h"
#include "MP4BoxWriter.h"
#include "OriginalExport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QString sampleRecording(const char *name)
{
    // With the variable unset the path is relative to the working directory; a recording not found
    // there makes the fixture skip the test.
    return QDir(qEnvironmentVariable("TANDEM_SAMPLE_CARD")).filePath(QStringLiteral("Record/") + name);
}

const char kFirst[] = "2018-03-01-09h-05m-30s_F_normal.mp4";
const char kFirstRear[] = "2018-03-01-09h-05m-30s_R_normal.mp4";

QByteArray littleEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray gpsRecord(quint32 index, const QByteArray &sentence)
{
    return littleEndian(index) + littleEndian(quint32(sentence.size())) + sentence;
}

// A box as the camera writes it: the two records, the firmware, GPS records of `fixes` seconds
// (a GGA before the first fix, an RMC and a GGA each second) and ten G-sensor samples a second.
QByteArray cameraBox(int fixes)
{
    // The leading GGA takes index 0, so second i gets 1 + 2i and 2 + 2i: three fixes number their
    // records 0 to 6.
    QByteArray gps = gpsRecord(0, "$GPGGA,lead");
    for (int i = 0; i < fixes; ++i) {
        gps += gpsRecord(quint32(1 + 2 * i), "$GPRMC," + QByteArray::number(i));
        gps += gpsRecord(quint32(2 + 2 * i), "$GPGGA," + QByteArray::number(i));
    }
    QByteArray sens;
    for (int i = 0; i < fixes * 10; ++i)
        sens += QByteArray(1, char(i)) + QByteArray(CameraUserData::kGSensorRecordSize - 1, '\0');
    MP4BoxWriter box;
    box.open("udat");
    // The length in front of a record counts its own four bytes: 4 + 4 for the text, 4 + 2 for the
    // two bytes after it. Together the records fill the 14 bytes behind the 8-byte box header.
    box.u32(4 + 4);
    box.bytes("CAM!");
    box.u32(4 + 2);
    box.bytes("F1");
    box.open("FWVR");
    box.bytes(QByteArray(32, 'v'));
    box.close();
    box.open("GPSR");
    box.bytes(gps);
    box.close();
    box.open("SENS");
    box.bytes(sens);
    box.close();
    box.zeros(64);
    box.close();
    return box.data();
}

// The sentences of the GPS records in a box, and their indexes.
QList<std::pair<quint32, QByteArray>> gpsRecords(const QByteArray &box)
{
    // The box must hold a GPSR. Its big-endian size lies 8 bytes before the first record and
    // counts the header too, so the end is measured from there. The numbers inside the records are
    // little-endian.
    const int at = box.indexOf("GPSR") + 4;
    const int end = at - 8 + qFromBigEndian<quint32>(box.constData() + at - 8);
    QList<std::pair<quint32, QByteArray>> records;
    for (int i = at; i + 8 <= end;) {
        const quint32 size = qFromLittleEndian<quint32>(box.constData() + i + 4);
        records.append({qFromLittleEndian<quint32>(box.constData() + i), box.mid(i + 8, int(size))});
        i += 8 + int(size);
    }
    return records;
}

TEST(CameraUserData, KeepsTheFixesAndSamplesWhoseShareOverlapsTheSpan)
{
    const auto whole = CameraUserData::parse(cameraBox(20));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->fixCount(), 20);
    EXPECT_EQ(whole->gsensorCount(), 200);
    struct Case {
        // The 20 fixes and 200 samples are spread evenly over `length`. At length 40 a fix covers
        // 2 units and a sample 0.2, so 10 to 15 takes 5 / 0.2 = 25 samples. At length 2000 they
        // cover 100 and 10, so 1050 to 1051 lies within fix 10 and sample 105.
        qint64 from, to, length;
        int fixes, samples;
    } cases[] = {
        {0, 20, 20, 20, 200},
        {10, 15, 20, 5, 50},
        {10, 15, 40, 3, 25},       // fixes 5, 6, 7 stand for [10, 12), [12, 14), [14, 16)
        {1050, 1051, 2000, 1, 1},  // inside one fix's second: that fix alone
        {0, 1, 20, 1, 10},
        {19, 25, 20, 1, 10},       // past the end: what there is
        {5, 5, 20, 0, 0},
    };
    for (const Case &c : cases) {
        const CameraUserData span = whole->span(c.from, c.to, c.length);
        EXPECT_EQ(span.fixCount(), c.fixes) << c.from << "-" << c.to << " of " << c.length;
        EXPECT_EQ(span.gsensorCount(), c.samples) << c.from << "-" << c.to << " of " << c.length;
    }
}

TEST(CameraUserData, JoinedSpansAreNumberedAfreshAndKeepTheFirstBoxsRecords)
{
    const auto first = CameraUserData::parse(cameraBox(20));
    const auto second = CameraUserData::parse(cameraBox(5));
    ASSERT_TRUE(first && second);
    CameraUserData joined = first->span(18, 20, 20);
    joined.append(second->span(0, 1, 5));
    const QByteArray box = joined.box();
    ASSERT_TRUE(CameraUserData::parse(box));
    // These 14 bytes do not depend on the number of fixes, so a box of one fix serves as the
    // reference.
    EXPECT_EQ(box.mid(8, 8 + 6), cameraBox(1).mid(8, 8 + 6)) << "the text and byte records";
    EXPECT_TRUE(box.contains("FWVR" + QByteArray(32, 'v')));

    const QList<std::pair<quint32, QByteArray>> records = gpsRecords(box);
    QList<QByteArray> sentences;
    for (int i = 0; i < records.size(); ++i) {
        // The records come in with the indexes 37 to 40 from the first box and 0 to 2 from the
        // second, and must go out as 0 to 6.
        EXPECT_EQ(records[i].first, quint32(i));
        sentences.append(records[i].second);
    }
    // The GGA before the second box's first fix goes with that fix.
    EXPECT_EQ(sentences, (QList<QByteArray>{"$GPRMC,18", "$GPGGA,18", "$GPRMC,19", "$GPGGA,19", "$GPGGA,lead",
                                            "$GPRMC,0", "$GPGGA,0"}));
    EXPECT_EQ(CameraUserData::parse(box)->gsensorCount(), 20 + 10);
}

TEST(CameraUserData, MalformedBoxesAreRefused)
{
    const QByteArray good = cameraBox(2);
    EXPECT_FALSE(CameraUserData::parse(good.left(good.size() - 1)));       // size says more
    // The length is passed because the literal starts with null bytes, which would otherwise end
    // it at once.
    EXPECT_FALSE(CameraUserData::parse(QByteArray("\0\0\0\x08moov", 8)));  // not udat
    QByteArray shortRecord = good;
    qToBigEndian(quint32(3), shortRecord.data() + 8);  // a record shorter than its length field
    EXPECT_FALSE(CameraUserData::parse(shortRecord));
}

class OriginalExportTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can take
    // the request and the destination as ready.
    void SetUp() override
    {
        if (!QFile::exists(sampleRecording(kFirst)))
            GTEST_SKIP() << "TANDEM_SAMPLE_CARD does not hold " << kFirst;
        ASSERT_TRUE(destination.isValid());
        request.pieces = {{sampleRecording(kFirst), sampleRecording(kFirstRear)}};
        request.from = 2;
        request.to = 9;
        request.directory = destination.path();
    }

    QStringList leftBehind() const
    {
        // Hidden files are listed too, so that a temporary file with a leading dot would not go
        // unnoticed.
        return QDir(destination.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir destination;
    ExportRequest request;
};

TEST_F(OriginalExportTest, CancelledLeavesNothingAndSaysSo)
{
    std::atomic<bool> cancel{false};
    ExportProgress progress;
    progress.cancel = &cancel;
    // Raising the flag from a progress report means the export is already under way when it is
    // cancelled. The export gets a pointer to the flag, which therefore has to outlive the call.
    progress.report = [&cancel](double, double) { cancel.store(true); };
    const ExportResult result = exportOriginal(request, progress);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.error, "cancelled");
    EXPECT_EQ(leftBehind(), QStringList());
}

// A card taken out once the export has begun: its folder gone and the files it held emptied, as
// a reader sees them; or a source rewritten meanwhile. Either way the export leaves nothing.
TEST_F(OriginalExportTest, ASourceThatGoesAwayOrChangesLeavesNothing)
{
    struct Case {
        const char *what;
        std::function<void(const QString &card)> happen;
        const char *said;
    } cases[] = {
        {"card taken out",
         [](const QString &card) {
             // The rename breaks the paths, and emptying the files reaches handles already open on
             // them. The renamed folder still lies inside the holder, which removes it at the end
             // of the case.
             QDir().rename(card, card + ".pulled");
             for (const QFileInfo &file : QDir(card + ".pulled").entryInfoList(QDir::Files))
                 QFile::resize(file.filePath(), 0);
         },
         "cannot read"},
        {"source rewritten",
         [](const QString &card) {
             QFile file(QDir(card).filePath(kFirstRear));
             file.open(QIODevice::ReadWrite);
             // The contents stay the same; the modification time alone has to give the change
             // away. A whole day ahead differs from the old time at any timestamp resolution.
             file.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
         },
         "changed while it was exported"},
    };
    for (const Case &c : cases) {
        QTemporaryDir holder;
        const QString card = holder.filePath("card");
        ASSERT_TRUE(QDir().mkpath(card));
        // The cases damage their sources, so they work on copies and leave the sample recordings
        // as they are.
        for (const char *name : {kFirst, kFirstRear})
            ASSERT_TRUE(QFile::copy(sampleRecording(name), QDir(card).filePath(name)));
        request.pieces = {{QDir(card).filePath(kFirst), QDir(card).filePath(kFirstRear)}};
        bool happened = false;
        ExportProgress progress;
        progress.report = [&](double, double) {
            // The exchange returns the old value, so the change happens at the first report and is
            // not repeated at later ones.
            if (!std::exchange(happened, true))
                c.happen(card);
        };
        const ExportResult result = exportOriginal(request, progress);
        EXPECT_TRUE(happened) << c.what;
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_FALSE(result.cancelled) << c.what;
        EXPECT_TRUE(result.error.contains(c.said)) << c.what << ": " << result.error.toStdString();
        EXPECT_EQ(leftBehind(), QStringList()) << c.what;
    }
}

TEST_F(OriginalExportTest, ReportsProgressUpToTheWhole)
{
    QList<double> fractions;
    ExportProgress progress;
    progress.report = [&fractions](double fraction, double) { fractions.append(fraction); };
    const ExportResult result = exportOriginal(request, progress);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.files.size(), 6);
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.last(), 1.0);
    // Equal neighbours pass: a fraction may be reported twice but may not fall back.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

// QCoreApplication takes argc by reference and needs it and argv for as long as it lives, so they
// are kept outside the test.
int argc = 1;
char name[] = "original_export_test";
char *argv[] = {name, nullptr};

TEST_F(OriginalExportTest, TheServiceWorksOffTheMainThreadAndAnswersOnIt)
{
    QCoreApplication app(argc, argv);
    for (const bool cancelled : {false, true}) {
        QTemporaryDir folder;
        request.directory = folder.path();
        ExportService service;
        QList<QThread *> progressThreads;
        std::optional<ExportResult> finished;
        // Connected without a context object, the lambda runs directly in the thread that emits
        // the signal, so the current thread shows where the service emits.
        QObject::connect(&service, &ExportService::progress, [&](double, double) {
            progressThreads.append(QThread::currentThread());
        });
        QEventLoop loop;
        QObject::connect(&service, &ExportService::finished, [&](const ExportResult &result) {
            finished = result;
            loop.quit();
        });
        ASSERT_TRUE(service.start(ExportKind::original, request));
        EXPECT_TRUE(service.isRunning());
        EXPECT_FALSE(service.start(ExportKind::original, request));
        if (cancelled)
            service.cancel();
        // If no result comes within 60 seconds the loop ends anyway; `finished` is then still
        // empty and the assertion below fails instead of the test hanging.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(finished);
        EXPECT_FALSE(service.isRunning());
        EXPECT_EQ(finished->ok, !cancelled) << finished->error.toStdString();
        EXPECT_EQ(finished->cancelled, cancelled);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), cancelled ? 0 : 6);
        // A cancelled run may have reported no progress, and then there is nothing to compare
        // here.
        for (QThread *thread : std::as_const(progressThreads))
            EXPECT_EQ(thread, app.thread());
    }
}

}  // namespace
