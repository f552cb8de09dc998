/*
 * Parses the telemetry of the same recording twice, once by path and once from bytes already in
 * memory, and compares the two results as lists of text. The in-memory result is the yardstick:
 * the first two tests ask for agreement, not for particular values. One feeds both walks
 * hand-built broken files, the other takes recordings from a card named in the environment. The
 * last test measures how many bytes are read while a file with a huge media box is parsed.
 */
#include "MP4Atom.h"
#include "MP4Reader.h"
#include "RecFileManager.h"

#include "TelemetryFixtures.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Extraction walks a recording from box header to box header and reads only moov and the last
// udat; what it takes must be exactly what a walk over the whole file in memory takes.

using namespace mp4fixture;
using namespace telemetryfixture;

namespace {

// One second before the first GPRMC sentence of the malformed cases, 09:05:31.
const QDateTime kReference(QDate(2018, 3, 1), QTime(9, 5, 30), Qt::UTC);

QStringList fromDisk(const QString &path, const QDateTime &reference)
{
    RecFileManager manager;
    manager.parseUserData(path, reference);
    return describe(manager);
}

QStringList fromMemory(const QString &path, const QDateTime &reference)
{
    QFile file(path);
    // ASSERT_TRUE needs a function that returns void, so a failed open is recorded here and the
    // walk goes on with empty data.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    IFBytesData data(file.readAll());
    MP4Reader reader;
    reader.readData(data);
    RecFileManager manager;
    manager.parseUserData(reader, reference);
    return describe(manager);
}

// Bytes this process has read from files so far.
qint64 bytesRead()
{
    // rchar also counts reads served from the page cache, so a file written a moment ago is still
    // measured.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

class TelemetryWalk : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

TEST_F(TelemetryWalk, MatchesTheWholeFileWalkOnMalformedFiles)
{
    const QByteArray gpsr = gpsRecords({nmea("GPRMC,090531.00,V,,,,,,,010318,,,N"),
                                        nmea("GPRMC,090532.00,A,4724.3420,N,12215.1440,W,22.50,90.00,010318,,,A")});
    const QByteArray sens = gsensorRecord(0.25f, -0.5f, 1.0f) + gsensorRecord(0.5f, -0.25f, 0.75f);
    // Differs from the other vendor box in time, place and acceleration, so taking the wrong one
    // of the two changes the described result.
    const QByteArray other = vendorBox(gpsRecords({nmea("GPRMC,090540.00,A,3351.5000,S,15112.2500,E,1,2,010318,,,A")}),
                                       gsensorRecord(9, 9, 9));
    const QByteArray good = recording(gpsr, sens);
    const QByteArray head = ftyp() + mdat(4096);
    const QByteArray tail = vendorBox(gpsr, sens);
    // The sizes are the point of many cases: 0 stands for a box running to the end of the file, 4
    // and 2 are less than the 8 bytes of a header, and 1 announces a 64-bit size, here 1 TiB in a
    // tiny file. The uuid box counts 8 bytes of header, 16 of identifier and 8 of content, 32 in
    // all. A failure names the case by its place, counted from 0.
    const QByteArray cases[] = {
        good,
        good + QByteArray("\x01\x02\x03", 3),
        good.left(good.size() - 100),
        good.left(good.size() - 300),
        head + other + tail,
        head + tail + other,
        head + other + box("udat", QByteArray(2, '\0')),
        head + other + be32(0) + "free" + tail,
        head + be32(4) + "free" + tail,
        head + other + be32(1) + "mdat" + be64(1ull << 40) + tail,
        ftyp() + largeBox("mdat", QByteArray(100, '\x55')) + tail,
        ftyp() + be32(24 + 8) + "uuid" + QByteArray(16, 'u') + QByteArray(8, '\0') + tail,
        ftyp() + box("wide") + mdat(16) + tail,
        ftyp() + box("udat", be32(2) + QByteArray(20, '\0')) + tail,
        ftyp() + be32(4096) + "mdat" + QByteArray(100, '\0'),
        box("free") + head + tail,
        QByteArray("\x00\x00\x00", 3),
        {},
    };
    int index = 0;
    for (const QByteArray &bytes : cases) {
        const QString path = dir.filePath(QString("case%1.mp4").arg(index));
        ASSERT_TRUE(writeFile(path, bytes));
        EXPECT_EQ(fromDisk(path, kReference), fromMemory(path, kReference)) << "case " << index;
        ++index;
    }
}

TEST_F(TelemetryWalk, MatchesTheWholeFileWalkOnTheSampleCard)
{
    const QString card = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
    if (card.isEmpty())
        GTEST_SKIP() << "TANDEM_SAMPLE_CARD is not set";
    RecFileManager catalogue;
    int recordings = 0;
    int withFixes = 0;
    QDirIterator it(card, {"*.mp4", "*.avi"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QDateTime reference = catalogue.ParserFileName(path)->recTime();
        const QStringList disk = fromDisk(path, reference);
        EXPECT_EQ(disk, fromMemory(path, reference)) << path.toStdString();
        ++recordings;
        // Counts a recording once, however many of its described lines match.
        withFixes += disk.filter(QRegularExpression("^P A ")).isEmpty() ? 0 : 1;
    }
    // A card without recordings, or without a single match, would otherwise pass with nothing
    // compared.
    EXPECT_GT(recordings, 0);
    EXPECT_GT(withFixes, 0);
}

TEST_F(TelemetryWalk, NeverReadsTheMediaData)
{
    // A sparse file: the media data costs no disk space, but reading it would cost 256 MiB.
    constexpr qint64 kMediaData = qint64(256) << 20;
    const QByteArray gpsr = gpsRecords({nmea("GPRMC,090532.00,A,4724.3420,N,12215.1440,W,22.50,90.00,010318,,,A")});
    const QByteArray tail = box("moov", {fullBox("mvhd", QByteArray(96, '\0'))}) + vendorBox(gpsr, gsensorRecord(1, 2, 3));
    const QString path = dir.filePath("2018-03-01-09h-05m-30s_F_normal.mp4");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The 16 added bytes are the box's own header: 4 of size, 4 of type and 8 of 64-bit size.
        file.write(ftyp() + be32(1) + "mdat" + be64(quint64(kMediaData + 16)));
        ASSERT_TRUE(file.resize(file.size() + kMediaData));
        // Resizing leaves the write position behind the header, so without this the tail would
        // land inside the media data.
        ASSERT_TRUE(file.seek(file.size()));
        file.write(tail);
    }
    // Taken after the file is built and closed, so that only the parsing lies between the two
    // counts.
    const qint64 before = bytesRead();
    if (before < 0)
        GTEST_SKIP() << "/proc/self/io is not readable";
    RecFileManager manager;
    manager.parseUserData(path, kReference);
    const qint64 read = bytesRead() - before;
    ASSERT_TRUE(manager.getUserData_GPS());
    EXPECT_EQ(manager.getUserData_GPS()->size(), 1);
    EXPECT_LT(read, 1 << 20);
}

}  // namespace
