/*
 * Checks that a recording's length is the same whether read from the MP4 tables alone, from the
 * full index or through recordingSeconds. Small builders join boxes into whole files, which are
 * written to a temporary folder and measured in each way. The table reader may decline a file by
 * returning no value, and the length must then still equal the index's. The crafted files need
 * nothing from outside, while the other two tests skip themselves unless environment variables
 * name a sample card and a tools folder.
 */
#include "MP4TableLength.h"
#include "RecordingLength.h"

#include "Mp4Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace mp4fixture;

namespace {

class RecordingLengthTest : public ::testing::Test
{
protected:
    // The full reader reports every box it reads, thousands of lines per file.
    void SetUp() override { QLoggingCategory::setFilterRules("tandem.*=false"); }
    // An empty rule set drops the rule made in SetUp, which would otherwise silence the categories
    // for later tests in the same process.
    void TearDown() override { QLoggingCategory::setFilterRules(""); }
};

// The length of a plainly made file is read from its tables alone; the test holds it to the full
// index's figure, to the last bit, and holds every other file to the index.
void expectIndexLength(const QString &path, bool tablesRead)
{
    const double indexed = indexedRecordingSeconds(path);
    const std::optional<double> tables = mp4TableSeconds(path);
    // Declining is checked too: a table reader that answers for a file it should leave to the
    // index fails here, even if its figure happens to be right.
    EXPECT_EQ(tables.has_value(), tablesRead) << qPrintable(path);
    if (tables) {
        // EXPECT_EQ on doubles is exact, so the table reader has to reach the figure by arithmetic
        // that rounds just as the index's does.
        EXPECT_EQ(*tables, indexed) << qPrintable(path);
    }
    EXPECT_EQ(recordingSeconds(path), indexed) << qPrintable(path);
}

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. The file is
// closed and flushed on return, before anyone reads the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Version 0 header with 32-bit times and duration; the zeros at the end fill the fields that play
// no part in the length.
QByteArray mvhd(quint32 timeScale, quint32 duration)
{
    return fullBox("mvhd", be32(0) + be32(0) + be32(timeScale) + be32(duration) + QByteArray(80, '\0'));
}

// Version 1 widens the two times and the duration to 64 bits but leaves the time scale at 32,
// which moves each field after the first.
QByteArray mvhd64(quint32 timeScale, quint64 duration)
{
    return fullBox("mvhd", be64(0) + be64(0) + be32(timeScale) + be64(duration) + QByteArray(80, '\0'), 1);
}

// The duration is left at 0, so a right length can come only from the sample table.
QByteArray mdhd64(quint32 timeScale)
{
    return fullBox("mdhd", be64(0) + be64(0) + be32(timeScale) + be64(0) + be16(0x55c4) + be16(0), 1);
}

// Four samples in two chunks of two, so an stts passed in should also cover four. With {{4, 125}}
// at 1000 ticks a second that is 500 ticks, or 0.5 seconds.
QByteArray videoTrack(const QByteArray &stts, quint32 timeScale = 1000, const QByteArray &stsd = stsd0())
{
    return trak("vide", timeScale, stsd + stsc({{1, 2}}) + stco({1000, 5000}) + stsz({10, 20, 30, 40}) + stts);
}

// Lasts 3 x 1024 / 8000 = 0.384 seconds, different from the video tracks here, so that measuring
// the wrong track shows up.
QByteArray soundTrack()
{
    return trak("soun", 8000, stsd0() + stts({{3, 1024}}) + stsc({{1, 3}}) + stco({9000}) + stsz({5, 5, 5}));
}

// A video track whose media header is version 1.
QByteArray videoTrack64()
{
    // Carries no chunk or size tables: the 0.5 seconds rest on the stts alone.
    return box("trak", {box("mdia", {mdhd64(1000), hdlr("vide"),
                                     box("minf", {fullBox("vmhd", QByteArray(8, '\0')),
                                                  box("stbl", {stsd0(), stts({{4, 125}})})})})});
}

// The zero bytes stand for the entry's fixed fields, whose number depends on the type: the cases
// use 78 for avc1 and 28 for mp4a. The child boxes begin right after them.
QByteArray sampleEntry(const char *type, int fields, const QByteArray &children)
{
    return box(type, QByteArray(fields, '\0') + children);
}

QByteArray stsdOf(const QByteArray &entry)
{
    return fullBox("stsd", be32(1) + entry);
}

// An esds of one descriptor (tag 3) of that many bytes, then what follows it.
QByteArray esds(int descriptorBytes, const QByteArray &after = {})
{
    // The length is written as one byte, so it must stay below 128; from there on the top bit
    // would mean that more length bytes follow. The bytes in "after" lie outside the descriptor
    // but inside the box.
    return fullBox("esds", QByteArray(1, '\x03') + QByteArray(1, char(descriptorBytes))
                               + QByteArray(descriptorBytes, '\0') + after);
}

TEST_F(RecordingLengthTest, SampleCardRecordingsReadTheirTablesAsTheirIndex)
{
    const QString card = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
    if (card.isEmpty())
        GTEST_SKIP() << "TANDEM_SAMPLE_CARD is not set";
    int recordings = 0;
    QDirIterator it(card, {"*.mp4", "*.avi"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++recordings;
        EXPECT_GT(indexedRecordingSeconds(path), 0) << qPrintable(path);
        // The mp4 files of a card must be read from their tables, the avi files must fall back to
        // the index.
        expectIndexLength(path, path.endsWith(".mp4"));
    }
    // Keeps the test from passing on a card folder where the loop found little or nothing.
    EXPECT_GE(recordings, 10);
}

TEST_F(RecordingLengthTest, CraftedFilesReadTheirTablesOnlyWhenPlainlyMade)
{
    const QByteArray plainMoov = box("moov", {mvhd(1000, 500), videoTrack(stts({{4, 125}})), soundTrack()});
    // Track 1 has no samples of its own; its fragment holds three of 4 ticks at 1000 a second, the
    // last one lasting the track's default 125: 8 + 125 ticks.
    const QByteArray tkhd = fullBox("tkhd", be32(0) + be32(0) + be32(1) + QByteArray(68, '\0'));
    // mid(8) strips the size and type of the ready-made track so that a tkhd can go in front of
    // its contents inside a new trak. The movie header claims 12 / 100 = 0.12 seconds, which
    // differs from the 0.133 of the fragment's 133 ticks.
    const QByteArray fragments =
        box("moov", {mvhd(100, 12), box("trak", tkhd + videoTrack(stts({})).mid(8)),
                     box("mvex", {fullBox("trex", be32(1) + be32(1) + be32(4) + be32(3) + be32(0))})})
        + box("moof", {fullBox("mfhd", be32(1)),
                       box("traf", {fullBox("tfhd", be32(1), 0, 0x20000), fullBox("trun", be32(3))})})
        + mdat(64);
    QByteArray nestedEntries = box("avcC", QByteArray(8, '\1'));
    for (int i = 0; i < 40; ++i)
        nestedEntries = sampleEntry("avc1", 78, nestedEntries);
    QByteArray deepContainers = box("stbl", {stts({{4, 125}})});
    for (int i = 0; i < 20; ++i)
        deepContainers = box("dinf", {deepContainers});
    QByteArray manyBoxes;
    for (int i = 0; i < 1200; ++i)
        manyBoxes += box("free");
    // Chopping 8 bytes removes the second run while the count still says two. The size field is
    // then rewritten from 32 to 24, so the boxes around it stay in step and the count is the sole
    // contradiction. The index is expected to use the run that is left: 4 x 125 ticks, 0.5
    // seconds.
    QByteArray tooShortStts = stts({{4, 125}, {2, 100}});
    tooShortStts.chop(8);
    tooShortStts.replace(0, 4, be32(quint32(tooShortStts.size())));

    // The seconds are what the index must give, also where the tables are declined. In the row
    // with two run lengths, 3 x 3000 + 9000 = 18000 ticks at 90000 a second make 0.2, although the
    // movie header says 1 tick. A movie header of 0 or of all ones makes the table reader decline
    // but leaves the index at 0.5.
    const struct {
        const char *what;
        QByteArray bytes;
        bool tablesRead;
        double seconds;
    } cases[] = {
        {"moov after mdat", ftyp() + box("free") + mdat(100) + plainMoov + udat({}), true, 0.5},
        {"moov before mdat", ftyp() + plainMoov + mdat(100), true, 0.5},
        {"large mdat size", ftyp() + largeBox("mdat", QByteArray(64, '\0')) + plainMoov, true, 0.5},
        {"sound track first, runs of two durations",
         ftyp() + mdat(8) + box("moov", {mvhd(90000, 1), soundTrack(), videoTrack(stts({{3, 3000}, {1, 9000}}), 90000)}),
         true, 0.2},
        {"version 1 headers", ftyp() + mdat(8) + box("moov", {mvhd64(1000, 500), videoTrack64()}), true, 0.5},
        {"sample entries with their configuration",
         ftyp() + mdat(8) + box("moov", {mvhd(1000, 500), videoTrack(stts({{4, 125}}), 1000,
            stsdOf(sampleEntry("avc1", 78, box("avcC", QByteArray(8, '\1')))))
            + trak("soun", 8000, stsdOf(sampleEntry("mp4a", 28, esds(20))) + stts({{3, 1024}}))}),
         true, 0.5},
        {"movie header length 0", ftyp() + mdat(8) + box("moov", {mvhd(1000, 0), videoTrack(stts({{4, 125}}))}), false, 0.5},
        {"movie header length unknown",
         ftyp() + mdat(8) + box("moov", {mvhd(1000, 0xFFFFFFFF), videoTrack(stts({{4, 125}}))}), false, 0.5},
        {"no movie header", ftyp() + mdat(8) + box("moov", {videoTrack(stts({{4, 125}}))}), false, 0.5},
        {"moov first, no ftyp", plainMoov + mdat(8), false, 0.5},
        {"two moov boxes", ftyp() + plainMoov + mdat(8) + plainMoov, false, 0.5},
        {"fragmented", ftyp() + fragments, false, 0.133},
        {"stts cut short", ftyp() + mdat(8) + box("moov", {mvhd(1000, 500), videoTrack(tooShortStts)}), false, 0.5},
        {"moov cut at the end of the file", ftyp() + mdat(8) + plainMoov.left(plainMoov.size() - 20), false, 0},
        {"bytes after the last box", ftyp() + mdat(8) + plainMoov + QByteArray(5, '\0'), false, 0.5},
        {"sound only", ftyp() + mdat(8) + box("moov", {mvhd(1000, 500), soundTrack()}), false, 0},
        {"video without a time scale", ftyp() + mdat(8) + box("moov", {mvhd(1000, 500), videoTrack(stts({{4, 125}}), 0)}),
         false, 0},
        {"sample entries nested in one another",
         ftyp() + mdat(8) + box("moov", {mvhd(1000, 500), videoTrack(stts({{4, 125}}), 1000, stsdOf(nestedEntries))}),
         false, 0},
        {"an esds with boxes after its descriptor",
         ftyp() + mdat(8) + box("moov", {mvhd(1000, 500), videoTrack(stts({{4, 125}})),
            trak("soun", 8000, stsdOf(sampleEntry("mp4a", 28, esds(20, box("esds", QByteArray(6, '\0'))))))}),
         false, 0.5},
        {"containers nested deep",
         ftyp() + mdat(8) + box("moov", {mvhd(1000, 500), videoTrack(stts({{4, 125}})), box("trak", {deepContainers})}),
         false, 0.5},
        {"a moov of many boxes", ftyp() + mdat(8) + box("moov", {mvhd(1000, 500), manyBoxes, videoTrack(stts({{4, 125}}))}),
         false, 0.5},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer difference is the row's index, which gives each case a file of its own.
        const QString path = writeFile(dir, QString("2018-03-01-09h-05m-30s_F_normal-%1.mp4").arg(&c - cases), c.bytes);
        // Holds the index to a figure worked out by hand, so that two readers agreeing on a wrong
        // length cannot pass. It allows rounding, since values such as 0.133 have no exact binary
        // form.
        EXPECT_DOUBLE_EQ(indexedRecordingSeconds(path), c.seconds);
        expectIndexLength(path, c.tablesRead);
    }
}

// The damaged and hostile files the hardening tests use: whatever the tables say, the length is
// the index's.
TEST_F(RecordingLengthTest, DamagedAndHostileFilesKeepTheIndexLength)
{
    const QString tools = qEnvironmentVariable("TANDEM_TOOLS");
    const QString card = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
    if (tools.isEmpty() || card.isEmpty())
        GTEST_SKIP() << "TANDEM_TOOLS or TANDEM_SAMPLE_CARD is not set";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int files = 0;
    int tablesRead = 0;
    for (const char *tool : {"make-corrupt-corpus", "make-hostile-corpus"}) {
        const QString corpus = dir.filePath(tool);
        QProcess make;
        // Comparing through QByteArray compares the text; two bare char pointers would compare
        // addresses. The corrupt set is made from the card's recordings, so that tool alone is
        // given the card.
        make.start(QDir(tools).filePath(tool), tool == QByteArray("make-corrupt-corpus")
                                                  ? QStringList{"--card", card, corpus}
                                                  : QStringList{corpus});
        // Waits up to five minutes, and also fails if the tool could not be started. The exit code
        // below has meaning only once the process has finished.
        ASSERT_TRUE(make.waitForFinished(300000)) << tool;
        ASSERT_EQ(make.exitCode(), 0) << tool << make.readAllStandardError().constData();
        QDirIterator it(corpus, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            // Whether the tables can be read is not known in advance for these files, so
            // expectIndexLength does not fit; a value is compared only when there is one.
            const std::optional<double> tables = mp4TableSeconds(path);
            tablesRead += tables.has_value();
            if (tables) {
                EXPECT_EQ(*tables, indexedRecordingSeconds(path)) << qPrintable(path);
            }
            EXPECT_EQ(recordingSeconds(path), indexedRecordingSeconds(path)) << qPrintable(path);
        }
    }
    // Together with the next check, keeps the test from passing on an empty corpus or on a table
    // reader that declines every file.
    EXPECT_GE(files, 50);
    // Media bytes flipped or a cut inside a box after the moov leave the tables whole.
    EXPECT_GT(tablesRead, 0);
}

}  // namespace
