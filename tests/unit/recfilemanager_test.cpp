/*
 * Checks how a recording's name and folder become a unit with a time, a type and a rear partner,
 * and how such units are then found, sorted and filtered. The files made here are empty, so the
 * expected values rest on names and on which files exist. ParserFileName builds one unit from one
 * path; LoadFile walks folders for paths and leaves its units in two lists, the one found and the
 * one sorted. sortRecFile and rearrangeList replace the sorted list, which the tests read back
 * through getRecSortedFiles. The log handler, the log rules and the time zone belong to the whole
 * process, so tests that change them keep the change short.
 */
#include "RecFileManager.h"
#include "RecFileNameTime.h"
#include "ScopedTimeZone.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Must stay in the global namespace: googletest finds it through argument-dependent lookup on
// QString, which would not look inside the unnamed namespace below.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Makes an empty file along with its missing parent folders. A failed ASSERT leaves this function
// alone, so the calling test is marked failed but runs on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Read in the zone of the running process, as the recording names are, so the expected times hold
// on a machine in whatever zone.
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// One row of the parsing table. Null and empty strings mean different things here: a null recType
// or subfile says that the unit should have none.
struct ParseCase {
    const char *label;
    QStringList present;  // files made in the folder before parsing
    QString parsed;       // the name handed to the parser
    int64_t channels;
    QString recType;      // null: none
    int32_t recTypeNumber;
    QDateTime recTime;    // invalid: none
    QString subfile;      // null: none; otherwise the name expected in the same folder
};

TEST(RecFileManagerTest, ParserFileNameReadsTheNamingScheme)
{
    const QString front = "2018-03-01-09h-05m-30s_F_normal.avi";
    const QString rear = "2018-03-01-09h-05m-30s_R_normal.avi";
    const QDateTime at0905 = local(2018, 3, 1, 9, 5, 30);
    // The rear file counts as a second channel only when a front name is parsed and the partner
    // exists; a rear name parsed by itself stays at 1. Where both a plain and a repaired rear
    // exist, the repaired one is expected, whichever front is parsed. A name of 24 or 25
    // characters, ending at "_F" or "_F_", gets neither a time nor a partner, although its date is
    // complete and the matching rear file is there.
    const ParseCase cases[] = {
        {"front with rear partner", {front, rear}, front, 2, "REC", 0, at0905, rear},
        {"front without rear", {front}, front, 1, "REC", 0, at0905, {}},
        {"rear alone, front present", {front, rear}, rear, 1, "REC", 0, at0905, {}},
        {"rear without its front", {rear}, rear, 1, "REC", 0, at0905, {}},
        {"repaired front with a healthy rear", {rear}, "2018-03-01-09h-05m-30s_F_normal_repaired.avi", 2, "REC", 0,
         at0905, rear},
        {"repaired front with a repaired rear", {rear, "2018-03-01-09h-05m-30s_R_normal_repaired.avi"},
         "2018-03-01-09h-05m-30s_F_normal_repaired.avi", 2, "REC", 0, at0905,
         "2018-03-01-09h-05m-30s_R_normal_repaired.avi"},
        {"healthy front with a repaired rear", {rear, "2018-03-01-09h-05m-30s_R_normal_repaired.avi"}, front, 2,
         "REC", 0, at0905, "2018-03-01-09h-05m-30s_R_normal_repaired.avi"},
        {"upper-case extension pairs with the same spelling", {"2018-03-01-09h-05m-30s_F_normal.MP4",
         "2018-03-01-09h-05m-30s_R_normal.MP4"}, "2018-03-01-09h-05m-30s_F_normal.MP4", 2, "REC", 0, at0905,
         "2018-03-01-09h-05m-30s_R_normal.MP4"},
        {"upper-case AVI pair", {"2018-03-01-09h-05m-30s_F_normal.AVI", "2018-03-01-09h-05m-30s_R_normal.AVI"},
         "2018-03-01-09h-05m-30s_F_normal.AVI", 2, "REC", 0, at0905, "2018-03-01-09h-05m-30s_R_normal.AVI"},
        {"motion", {}, "2018-03-01-09h-05m-30s_F_motion.mp4", 1, "MOT", 1, at0905, {}},
        {"manual", {}, "2018-03-01-09h-05m-30s_F_manual.mp4", 1, "MOT", 1, at0905, {}},
        {"event", {}, "2018-03-01-09h-05m-30s_F_event.mp4", 1, "EVT", 2, at0905, {}},
        {"parking has no type", {}, "2018-03-01-09h-05m-30s_F_parking.mp4", 1, {}, 0, at0905, {}},
        {"upper-case mode letter", {}, "2018-03-01-09h-05m-30s_F_Normal.mp4", 1, {}, 0, at0905, {}},
        {"hour 24 is the midnight starting the day", {}, "2018-03-01-24h-00m-00s_F_normal.mp4", 1, "REC", 0,
         local(2018, 3, 1, 0, 0, 0), {}},
        {"hour 00", {}, "2018-03-01-00h-00m-01s_F_normal.mp4", 1, "REC", 0, local(2018, 3, 1, 0, 0, 1), {}},
        {"month 13", {}, "2018-13-01-09h-05m-30s_F_normal.mp4", 1, "REC", 0, {}, {}},
        {"hour 25", {}, "2018-03-01-25h-05m-30s_F_normal.mp4", 1, "REC", 0, {}, {}},
        {"30 February", {}, "2018-02-30-09h-05m-30s_F_normal.mp4", 1, "REC", 0, {}, {}},
        {"wrong separator", {}, "2018-03-01-09x-05m-30s_F_normal.mp4", 1, "REC", 0, {}, {}},
        {"sign in a digit field", {}, "2018-03-+1-09h-05m-30s_F_normal.mp4", 1, "REC", 0, {}, {}},
        // Shorter than the scheme: parsed as far as it goes, never out of bounds.
        {"short name", {}, "clip.avi", 1, {}, 0, {}, {}},
        {"empty name", {}, "", 1, {}, 0, {}, {}},
        {"name ends at the channel letter", {"2018-03-01-09h-05m-30s_R"}, "2018-03-01-09h-05m-30s_F", 1, {}, 0, {}, {}},
        {"name ends before the mode", {"2018-03-01-09h-05m-30s_R_"}, "2018-03-01-09h-05m-30s_F_", 1, {}, 0, {}, {}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder for each row, so that a rear file made for one row cannot become the
        // partner of a front in the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString &name : c.present)
            touch(dir.filePath(name));
        // The empty name is handed over as an empty path; joining it to the folder would give the
        // folder's path with a slash instead.
        const QString location = c.parsed.isEmpty() ? QString("") : dir.path() + "/" + c.parsed;

        RecFileManager manager;
        const RecFileUnitPtr unit = manager.ParserFileName(location);
        // Fatal, because the checks below dereference the unit.
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->filePath(), location);
        EXPECT_EQ(unit->fileName(), c.parsed);
        EXPECT_EQ(unit->channelCount(), c.channels);
        EXPECT_EQ(unit->recType(), c.recType);
        // QString treats null and empty as equal, so the line above cannot tell "no type" from an
        // empty type; this one does.
        EXPECT_EQ(unit->recType().isNull(), c.recType.isNull());
        EXPECT_EQ(unit->recTypeNumber(), c.recTypeNumber);
        // Validity is compared for each row, the time itself only where one is expected. A name
        // such as month 13 must therefore give an invalid time, not one rolled over into the next
        // year.
        EXPECT_EQ(unit->recTime().isValid(), c.recTime.isValid());
        if (c.recTime.isValid())
            EXPECT_EQ(unit->recTime(), c.recTime);
        // The partner is expected as a full path in the same folder, not as a bare name.
        EXPECT_EQ(unit->subfilePath(), c.subfile.isNull() ? QString() : dir.filePath(c.subfile));
        EXPECT_EQ(unit->checked(), 0);
        EXPECT_EQ(unit->isPlaying(), 0);
    }
}

// Cameras that ignore summer time write 02:30 on the night the clocks skip from 02:00 to 03:00;
// such a name is read with the offset in force before the change.
TEST(RecFileNameTimeTest, ATimeInTheSkippedHourIsReadWithTheOffsetBeforeTheChange)
{
    struct Case {
        const char *zone;
        const char *text;
        QDateTime utc;
    };
    const auto utc = [](int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(2018, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    // Paris is at UTC+1 before the change and UTC+2 after it, so 02:30 minus one hour is 01:30
    // UTC, while 03:00 minus two hours is 01:00 UTC. A skipped 02:30 thus lands later than a real
    // 03:00. On Lord Howe, 02:15 minus 10:30 gives 15:45 UTC on the day before, and 02:30, which
    // exists, minus 11:00 gives 15:30.
    const Case cases[] = {
        {"Europe/Paris", "2018-03-25-02h-30m-00s", utc(3, 25, 1, 30, 0)},
        {"Europe/Paris", "2018-03-25-02h-00m-00s", utc(3, 25, 1, 0, 0)},
        {"Europe/Paris", "2018-03-25-02h-59m-59s", utc(3, 25, 1, 59, 59)},
        {"Europe/Paris", "2018-03-25-01h-59m-59s", utc(3, 25, 0, 59, 59)},
        {"Europe/Paris", "2018-03-25-03h-00m-00s", utc(3, 25, 1, 0, 0)},
        {"America/New_York", "2018-03-11-02h-30m-00s", utc(3, 11, 7, 30, 0)},
        // A half-hour change: 02:00 becomes 02:30, from UTC+10:30 to UTC+11.
        {"Australia/Lord_Howe", "2018-10-07-02h-15m-00s", utc(10, 6, 15, 45, 0)},
        {"Australia/Lord_Howe", "2018-10-07-02h-30m-00s", utc(10, 6, 15, 30, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        // Declared inside the loop so that it covers both checks of this row and ends before the
        // next row sets its own zone.
        const ScopedTimeZone zone(c.zone);
        // The hours in the table run from 1 to 3, where the two styles agree; they could differ
        // only at hour 0 or 24.
        for (const RecFileHourStyle style : {RecFileHourStyle::zeroToTwentyThree, RecFileHourStyle::oneToTwentyFour})
            EXPECT_EQ(recFileStartTime(QString(c.text), style).toUTC(), c.utc);
        RecFileManager manager;
        // No file is made under this folder: the time has to come from the name alone, and must
        // match what recFileStartTime gives.
        EXPECT_EQ(manager.ParserFileName(QString("/nowhere/") + c.text + "_F_normal.mp4")->recTime().toUTC(), c.utc);
    }
}

// The names go in newest first, so leaving the list untouched would fail. In UTC they stand for
// 02:00, 01:30 and 00:00, which puts the skipped 02:30 between the other two.
TEST(RecFileManagerTest, ANameInTheSkippedHourSortsByItsNameTime)
{
    const ScopedTimeZone zone("Europe/Paris");
    RecFileManager manager;
    QList<RecFileUnitPtr> units;
    for (const char *name : {"2018-03-25-04h-00m-00s_F_normal.mp4", "2018-03-25-02h-30m-00s_F_normal.mp4",
                             "2018-03-25-01h-00m-00s_F_normal.mp4"})
        units << manager.ParserFileName(QString("/nowhere/") + name);
    QStringList hours;
    // Characters 11 and 12 of the name are the hour digits.
    for (const RecFileUnitPtr &unit : manager.sortRecFile(units, true))
        hours << unit->fileName().mid(11, 2);
    EXPECT_EQ(hours, (QStringList{"01", "02", "04"}));
}

TEST(RecFileManagerTest, FileUrlKeepsItsFormDecodedAndTheRearIsAPlainPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The space is what makes the encoded URL differ from the plain path; without it the decoding
    // would go untested.
    const QString folder = dir.filePath("NO NAME/Record");
    touch(folder + "/2018-03-01-09h-05m-30s_F_event.mp4");
    touch(folder + "/2018-03-01-09h-05m-30s_R_event.mp4");
    const QString url = QUrl::fromLocalFile(folder + "/2018-03-01-09h-05m-30s_F_event.mp4").toString(QUrl::FullyEncoded);
    // Confirms that the input really is percent-encoded before the parser sees it.
    ASSERT_TRUE(url.contains("NO%20NAME"));

    RecFileManager manager;
    const RecFileUnitPtr unit = manager.ParserFileName(url);
    EXPECT_EQ(unit->filePath(), "file://" + folder + "/2018-03-01-09h-05m-30s_F_event.mp4");
    EXPECT_EQ(unit->fileName(), "2018-03-01-09h-05m-30s_F_event.mp4");
    EXPECT_EQ(unit->channelCount(), 2);
    EXPECT_EQ(unit->subfilePath(), folder + "/2018-03-01-09h-05m-30s_R_event.mp4");
    EXPECT_EQ(unit->recType(), "EVT");
}

TEST(RecFileManagerTest, OnlyTheNameItselfTakesTheRearLetter)
{
    // The folder carries the same name as the file; only the last component may change.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = "2018-03-01-09h-05m-30s_F_normal.avi";
    const QString folder = dir.filePath(name);
    touch(folder + "/" + name);
    touch(folder + "/2018-03-01-09h-05m-30s_R_normal.avi");

    RecFileManager manager;
    const RecFileUnitPtr unit = manager.ParserFileName(folder + "/" + name);
    // Swapping the letter in the folder part as well would look under a folder that does not
    // exist, and the count would stay at 1.
    EXPECT_EQ(unit->channelCount(), 2);
    EXPECT_EQ(unit->subfilePath(), folder + "/2018-03-01-09h-05m-30s_R_normal.avi");
}

// A global because a Qt message handler is a plain function pointer and has no object to keep
// lines in.
QStringList gLogLines;

// Compares the category by its text and drops messages of other categories, so unrelated Qt output
// cannot shift the indexes the test relies on.
void collectLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QLatin1String(context.category) == QLatin1String("tandem.catalogue"))
        gLogLines.append(message);
}

// Each call is expected to write four lines: a rule, the path, the name and a summary. The second
// name is too short for the scheme and shows how a missing type and time are printed.
TEST(RecFileManagerTest, ParserFileNameWritesFourLogLines)
{
    QLoggingCategory::setFilterRules("tandem.catalogue=true");
    gLogLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectLog);
    RecFileManager manager;
    manager.ParserFileName("/nowhere/2018-03-01-09h-05m-30s_F_event.mp4");
    manager.ParserFileName("/nowhere/clip.mp4");
    // The old handler goes back before the first ASSERT, since a failed one returns at once and
    // would leave collectLog installed for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("tandem.catalogue=false");

    ASSERT_EQ(gLogLines.size(), 8);
    EXPECT_EQ(gLogLines[0], "--------------------------");
    EXPECT_EQ(gLogLines[1], "Full path = /nowhere/2018-03-01-09h-05m-30s_F_event.mp4");
    EXPECT_EQ(gLogLines[2], "File Name = 2018-03-01-09h-05m-30s_F_event.mp4");
    // Only the start is compared, leaving open what may follow the seconds.
    EXPECT_TRUE(gLogLines[3].startsWith("File Type = EVT, ChannelCount = 1 and Date = 2018-03-01T09:05:30"))
        << gLogLines[3].toStdString();
    EXPECT_EQ(gLogLines[7], "File Type = (null), ChannelCount = 1 and Date = (null)");
}

// Gives each test its own small tree and its own manager. The files cover both cases of the avi
// extension, an mp4, a hidden name and two levels of subfolders.
class RecFileTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"a.avi", "b.AVI", "c.mp4", "sub/d.avi", "sub/deeper/e.avi", ".hidden.avi"})
            touch(dir.filePath(name));
    }

    // Returns the files found as sorted paths relative to the tree, so that the expected lists
    // depend neither on the temporary folder's name nor on the order of the walk.
    QStringList found(const QString &path, int depth)
    {
        QStringList output;
        manager.ListUpFiles(output, path, depth);
        for (QString &p : output)
            p = QDir(dir.path()).relativeFilePath(p);
        output.sort();
        return output;
    }

    QTemporaryDir dir;
    RecFileManager manager;
};

TEST_F(RecFileTreeTest, ListUpFilesStopsAtItsDepth)
{
    // The results fit a depth that drops by one on entering a folder, with a file accepted down to
    // 0. From depth 2 the entries of the top folder stand at 1 and those of sub at 0, so sub/d.avi
    // is found while sub/deeper is not opened. A folder at 0 gives nothing, but a file named
    // directly at 0 is still taken. The mp4 file is passed over even when named directly.
    const struct {
        const char *path;
        int depth;
        QStringList expected;
    } cases[] = {
        {"", 2, {".hidden.avi", "a.avi", "b.AVI", "sub/d.avi"}},
        {"", 3, {".hidden.avi", "a.avi", "b.AVI", "sub/d.avi", "sub/deeper/e.avi"}},
        {"", 1, {".hidden.avi", "a.avi", "b.AVI"}},
        {"", 0, {}},
        {"", -1, {}},
        {"a.avi", 0, {"a.avi"}},
        {"a.avi", -1, {}},
        {"b.AVI", 0, {"b.AVI"}},
        {"c.mp4", 0, {}},
        {"missing", 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " depth " + std::to_string(c.depth));
        EXPECT_EQ(found(QString(c.path).isEmpty() ? dir.path() : dir.filePath(c.path), c.depth), c.expected);
    }
}

TEST_F(RecFileTreeTest, LoadFileSortsWhatItFindsAndKeepsTheLastFindOnAnEmptyOne)
{
    QTemporaryDir card;
    ASSERT_TRUE(card.isValid());
    touch(card.filePath("2018-03-01-10h-00m-00s_F_event.avi"));
    touch(card.filePath("Normal/2018-03-01-09h-00m-00s_F_normal.avi"));
    touch(card.filePath("Normal/2018-03-01-09h-00m-00s_R_normal.avi"));
    // Two folders below the card, beyond what LoadFile reaches; it is why three units are expected
    // and not four.
    touch(card.filePath("Normal/Old/2018-03-01-08h-00m-00s_F_normal.avi"));
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // Holds an mp4 alone, which the walk does not collect, so this folder counts as empty.
    touch(empty.filePath("2018-03-01-10h-00m-00s_F_event.mp4"));

    ASSERT_TRUE(manager.LoadFile({QUrl::fromLocalFile(card.path())}));
    // Shortens a unit to its hour and characters 22 to 24 of its name, for example "09_F_".
    const auto times = [](const QList<RecFileUnitPtr> &units) {
        QStringList out;
        for (const RecFileUnitPtr &u : units)
            out << u->recTime().toString("HH") + u->fileName().mid(22, 3);
        return out;
    };
    EXPECT_EQ(manager.getRecFiles().size(), 3);  // the rear file is its own unit in this walk
    EXPECT_EQ(times(manager.getRecSortedFiles()), (QStringList{"09_F_", "09_R_", "10_F_"}));

    manager.setSortDirection(false);
    // A load that finds nothing returns false and empties the sorted list but leaves the previous
    // three units in getRecFiles, so the two lists disagree until the next successful load.
    EXPECT_FALSE(manager.LoadFile({QUrl::fromLocalFile(empty.path()), QUrl::fromLocalFile(dir.filePath("missing"))}));
    EXPECT_TRUE(manager.getRecSortedFiles().isEmpty());
    EXPECT_EQ(manager.getRecFiles().size(), 3);

    ASSERT_TRUE(manager.LoadFile({QUrl::fromLocalFile(card.path())}));
    // The direction set before the failed load still applies, so the newest recording now comes
    // first.
    EXPECT_EQ(times(manager.getRecSortedFiles()).first(), "10_F_");
}

TEST(RecFileManagerTest, SortPutsUnitsWithoutTimeLastAndKeepsEqualTimesInOrder)
{
    RecFileManager manager;
    QList<RecFileUnitPtr> units;
    for (const char *name : {"2018-03-01-09h-00m-00s_F_normal.avi", "clip-a.avi", "2018-03-01-08h-00m-00s_F_normal.avi",
                             "2018-03-01-09h-00m-00s_F_event.avi", "clip-b.avi"})
        units << manager.ParserFileName(QString("/nowhere/") + name);
    // Joins the first 13 characters to the first two of the mode: "2018-03-01-09" and "no". For
    // clip-a.avi the second part lies past the end and adds nothing.
    const auto names = [](const QList<RecFileUnitPtr> &list) {
        QStringList out;
        for (const RecFileUnitPtr &u : list)
            out << u->fileName().left(13) + u->fileName().mid(25, 2);
        return out;
    };
    // The two 09 names keep their input order, normal before event, in both directions, and the
    // clips without a time stay last in both. Sorting downwards is therefore not the reverse of
    // sorting upwards.
    EXPECT_EQ(names(manager.sortRecFile(units, true)),
              (QStringList{"2018-03-01-08no", "2018-03-01-09no", "2018-03-01-09ev", "clip-a.avi", "clip-b.avi"}));
    // The sort also stores its result. The two arguments may be evaluated in either order, which
    // does no harm because the stored list is already the ascending one.
    EXPECT_EQ(names(manager.getRecSortedFiles()), names(manager.sortRecFile(units, true)));
    EXPECT_EQ(names(manager.sortRecFile(units, false)),
              (QStringList{"2018-03-01-09no", "2018-03-01-09ev", "2018-03-01-08no", "clip-a.avi", "clip-b.avi"}));
}

TEST(RecFileManagerTest, RearrangeListKeepsTheFlaggedTypes)
{
    QTemporaryDir card;
    ASSERT_TRUE(card.isValid());
    for (const char *name : {"2018-03-01-09h-00m-00s_F_normal.avi", "2018-03-01-08h-00m-00s_F_motion.avi",
                             "2018-03-01-07h-00m-00s_F_event.avi", "2018-03-01-06h-00m-00s_F_parking.avi"})
        touch(card.filePath(name));
    RecFileManager manager;
    ASSERT_TRUE(manager.LoadFile({QUrl::fromLocalFile(card.path())}));

    // The flags stand for types 0, 1 and 2 in that order. Parking has no type but carries number
    // 0, so it follows the first flag together with normal. A flag of 2 keeps nothing: just the
    // value 1 counts.
    const struct {
        uint8_t flags[3];
        QStringList expected;
    } cases[] = {
        {{1, 0, 1}, {"06p", "07e", "09n"}},
        {{0, 1, 0}, {"08m"}},
        {{0, 0, 0}, {}},
        {{1, 1, 1}, {"06p", "07e", "08m", "09n"}},
        {{2, 2, 2}, {}},
    };
    for (const auto &c : cases) {
        // Filters the loaded units afresh each time, not the last result; otherwise the row of
        // three ones could not bring back four files after the row of zeros.
        manager.rearrangeList(c.flags);
        QStringList got;
        for (const RecFileUnitPtr &u : manager.getRecSortedFiles())
            got << u->fileName().mid(11, 2) + u->fileName().mid(25, 1);
        EXPECT_EQ(got, c.expected) << int(c.flags[0]) << int(c.flags[1]) << int(c.flags[2]);
    }
}

}  // namespace
