/*
 * Checks ArchiveIndex, an SQLite file of recordings, fixes, events, trips and routes, against four
 * made-up drives whose answers can be worked out by hand. kDrives is the single source:
 * recordingOf and fixesOf turn a drive into what putRecording takes, and SetUp stores all four and
 * then sets the trips. The tests search with find, read routes, spoil or rewrite the database
 * through a separate sqlite3 connection, and check that replacing, removing, rolling back and
 * reopening keep the tables in step. Expected offsets and counts rest on the numbers in kDrives,
 * so a change there means working them out again.
 */
#include "ArchiveIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int64_t kDay = 24 * 3600 * 1000;
// 2024-05-01 10:00 UTC.
constexpr int64_t kT0 = 1714557600000;
// Length of one degree of latitude; the drives head due north, so longitude needs no such factor.
constexpr double kMetresPerDegree = 111320.0;

struct Drive {
    QString path;
    int64_t startMs;
    int seconds;
    double latitude, longitude;  // the first fix; the drive heads due north
    double kmh;
    QString mode;
    QVector<ArchiveEvent> events;
    bool telemetry = true;
};

// Three days of driving far apart, and a recording without telemetry:
//   a1, a2: one trip on day 0 from 47.0 N 8.0 E northwards, 50 then 100 km/h; a jolt and a braking in a1
//   b1: an event recording on day 10 at 48.0 N 9.0 E, 30 km/h
//   c1: day 20, no fixes
const Drive kDrives[] = {
    {"2024/05/01/a1.mp4", kT0, 60, 47.0, 8.0, 50, "always", {{"jolt", 20, 1.5}, {"braking", 40, 0.5}}},
    {"2024/05/01/a2.mp4", kT0 + 60000, 60, 47.0 + 60 * 50 / 3.6 / kMetresPerDegree, 8.0, 100, "always", {}},
    {"2024/05/11/b1.mp4", kT0 + 10 * kDay, 60, 48.0, 9.0, 30, "event", {{"event", 0, 0}}},
    {"2024/05/21/c1.mp4", kT0 + 20 * kDay, 60, 0, 0, 0, "always", {}, false},
};

// One fix a second at constant speed: a 60-second drive gives offsets 0 to 59, not 60. At 50 km/h
// each step is 50 / 3.6 = 13.9 m north, so a1 covers 833 m in 60 s, which is where a2's first fix
// lies.
QVector<ArchiveFix> fixesOf(const Drive &drive)
{
    QVector<ArchiveFix> fixes;
    if (!drive.telemetry)
        return fixes;
    for (int s = 0; s < drive.seconds; ++s) {
        const double north = s * drive.kmh / 3.6;
        fixes.append({drive.startMs + s * 1000, double(s), drive.latitude + north / kMetresPerDegree, drive.longitude,
                      drive.kmh});
    }
    return fixes;
}

ArchiveRecording recordingOf(const Drive &drive)
{
    ArchiveRecording r;
    r.path = drive.path;
    r.startMs = drive.startMs;
    r.seconds = drive.seconds;
    r.mode = drive.mode;
    // Size 1000 and the start time serve as the file's size and modification time; the hash test
    // asks with the same two values.
    r.files = {{drive.path, 1000, drive.startMs, QString()}};
    return r;
}

class ArchiveIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        ASSERT_TRUE(index.open(file())) << index.lastError().toStdString();
        for (const Drive &drive : kDrives)
            ASSERT_TRUE(index.putRecording(recordingOf(drive), fixesOf(drive), drive.events));
        // a1 and a2 share a trip of 120 s, which lets one pass run across both recordings.
        ASSERT_TRUE(index.setTrips({{kT0, kT0 + 120000, {"2024/05/01/a1.mp4", "2024/05/01/a2.mp4"}},
                                    {kT0 + 10 * kDay, kT0 + 10 * kDay + 60000, {"2024/05/11/b1.mp4"}},
                                    {kT0 + 20 * kDay, kT0 + 20 * kDay + 60000, {"2024/05/21/c1.mp4"}}}));
    }

    QString file() const { return QDir(_dir.path()).filePath("index.sqlite"); }

    // Where drive a1 is after seconds.
    static ArchiveQuery::Near nearA1(double seconds, double metres)
    {
        return {47.0 + seconds * 50 / 3.6 / kMetresPerDegree, 8.0, metres};
    }

    // Declared before the index, so the index is destroyed before the folder that holds its file
    // is removed.
    QTemporaryDir _dir;
    ArchiveIndex index;
};

struct FindCase {
    const char *name;
    ArchiveQuery query;
    QVector<std::pair<QString, double>> moments;  // path and offset
};

ArchiveQuery::Box boxAround(double lat, double lon, double degrees)
{
    // degrees is half the side: 0.001 round b1's start reaches 111 m north, room for fixes 0 to 13
    // at 8.3 m a second.
    return {lat - degrees, lon - degrees, lat + degrees, lon + degrees};
}

TEST_F(ArchiveIndexTest, EachFilterFindsItsMoments)
{
    const QString a1 = "2024/05/01/a1.mp4", a2 = "2024/05/01/a2.mp4", b1 = "2024/05/11/b1.mp4", c1 = "2024/05/21/c1.mp4";
    auto q = [](auto fill) {
        ArchiveQuery query;
        fill(query);
        return query;
    };
    // Place and speed searches give one moment per pass, a run of matching fixes that may cross
    // from one recording to the next within a trip. Within 40 m of a1 at 30 s lie fixes 28 to 32
    // (two steps are 27.8 m, three 41.7 m), and the pass reports the nearest, 30; a speed pass
    // reports its first. Dates alone give one moment per recording instead.
    const FindCase cases[] = {
        {"everything, one moment per recording", {}, {{a1, 0}, {a2, 0}, {b1, 0}, {c1, 0}}},
        {"near the start of a1", q([](ArchiveQuery &x) { x.near = nearA1(0, 50); }), {{a1, 0}}},
        {"near a1 half-way: the nearest fix of the pass", q([](ArchiveQuery &x) { x.near = nearA1(30, 40); }), {{a1, 30}}},
        {"a box round b1's start", q([](ArchiveQuery &x) { x.box = boxAround(48.0, 9.0, 0.001); }), {{b1, 0}}},
        {"a box in the sea", q([](ArchiveQuery &x) { x.box = boxAround(0, -30, 1); }), {}},
        {"jolts", q([](ArchiveQuery &x) { x.event = "jolt"; }), {{a1, 20}}},
        {"hard braking", q([](ArchiveQuery &x) { x.event = "braking"; }), {{a1, 40}}},
        {"event recordings", q([](ArchiveQuery &x) { x.event = "event"; }), {{b1, 0}}},
        {"above 80 km/h: the pass's first fix", q([](ArchiveQuery &x) { x.speedOverKmh = 80; }), {{a2, 0}}},
        {"above 40 km/h: one pass over two recordings of a trip",
         q([](ArchiveQuery &x) { x.speedOverKmh = 40; }),
         {{a1, 0}}},
        {"dates alone find a recording without telemetry",
         q([](ArchiveQuery &x) {
             x.fromMs = kT0 + 19 * kDay;
             x.toMs = kT0 + 21 * kDay;
         }),
         {{c1, 0}}},
        {"from the middle of a drive",
         q([](ArchiveQuery &x) {
             // Thirty seconds into a1, so its moment is the first fix inside the span, while a2
             // counts from its own start.
             x.fromMs = kT0 + 30000;
             x.toMs = kT0 + kDay;
         }),
         {{a1, 30}, {a2, 0}}},
        {"a place and a speed together",
         q([](ArchiveQuery &x) {
             // 5 km takes in the whole trip, about 2.5 km long, so the speed alone must tell a2
             // from a1.
             x.near = nearA1(0, 5000);
             x.speedOverKmh = 80;
         }),
         {{a2, 0}}},
        {"a place and a time that miss each other",
         q([](ArchiveQuery &x) {
             x.near = nearA1(0, 5000);
             x.fromMs = kT0 + 5 * kDay;
         }),
         {}},
        {"an event in a place", q([](ArchiveQuery &x) {
             x.event = "braking";
             x.near = nearA1(40, 30);
         }),
         {{a1, 40}}},
        {"an event elsewhere", q([](ArchiveQuery &x) {
             x.event = "jolt";
             x.box = boxAround(48.0, 9.0, 0.01);
         }),
         {}},
        {"an event above a speed", q([](ArchiveQuery &x) {
             x.event = "jolt";
             // The jolt happens in a1, driven at 50 km/h, so 60 rules it out.
             x.speedOverKmh = 60;
         }),
         {}},
    };
    for (const FindCase &c : cases) {
        QVector<std::pair<QString, double>> found;
        for (const ArchiveMoment &m : index.find(c.query))
            found.append({m.path, m.offset});
        // Compares whole lists, so the order of the moments counts as well.
        EXPECT_EQ(found, c.moments) << c.name;
    }
}

TEST_F(ArchiveIndexTest, AMomentCarriesItsTripAndPlace)
{
    ArchiveQuery query;
    query.event = "jolt";
    const QVector<ArchiveMoment> found = index.find(query);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].tripStartMs, kT0);
    EXPECT_EQ(found[0].tripEndMs, kT0 + 120000);
    EXPECT_EQ(found[0].timeMs, kT0 + 20000);
    // kDrives gives the jolt no place or speed, so both must come from the fix at second 20.
    ASSERT_TRUE(found[0].latitude);
    EXPECT_NEAR(*found[0].latitude, nearA1(20, 0).latitude, 1e-9);
    EXPECT_DOUBLE_EQ(*found[0].speedKmh, 50);
    EXPECT_DOUBLE_EQ(found[0].g, 1.5);
}

TEST_F(ArchiveIndexTest, RoutesAreThinnedAndKeepTheirEnds)
{
    const QVector<ArchiveRoute> routes = index.routes(kT0, kT0 + kDay, 10);
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[0].path, "2024/05/01/a1.mp4");
    QVector<double> offsets;
    for (const ArchiveFix &fix : routes[0].fixes)
        offsets.append(fix.offset);
    // Second 59 is kept though it comes 9 s after 50 and not 10, so the route still ends where the
    // drive does.
    EXPECT_EQ(offsets, (QVector<double>{0, 10, 20, 30, 40, 50, 59}));
}

TEST_F(ArchiveIndexTest, RoutesKeepThePartOfARecordingInsideTheSpan)
{
    struct Case {
        const char *name;
        int64_t from, to;
        double step;
        QVector<QVector<double>> offsets;  // of each route found
    };
    // In the first case the span ends 12 s into a2; the stored points lie 5 s apart, so the route
    // stops at 10, while a1 keeps its last fix at 59. In the third, a1's last fix is at 59 s, just
    // before the span begins at 60 s, so a2 comes alone.
    const Case cases[] = {
        {"the end of a1 and the start of a2", kT0 + 45000, kT0 + 72000, 5, {{45, 50, 55, 59}, {0, 5, 10}}},
        {"a finer step gets the stored one", kT0, kT0 + 20000, 1, {{0, 5, 10, 15, 20}}},
        {"a coarser step thins it", kT0 + 60000, kT0 + 120000, 30, {{0, 30, 59}}},
        {"between the drives", kT0 + 2 * kDay, kT0 + 3 * kDay, 5, {}},
    };
    for (const Case &c : cases) {
        QVector<QVector<double>> offsets;
        for (const ArchiveRoute &route : index.routes(c.from, c.to, c.step)) {
            offsets.append(QVector<double>());
            for (const ArchiveFix &fix : route.fixes)
                offsets.last().append(fix.offset);
        }
        EXPECT_EQ(offsets, c.offsets) << c.name;
    }
}

TEST_F(ArchiveIndexTest, ARouteWhoseStoredPointsDoNotReadIsLeftOut)
{
    // The index is a cache a user or a failing disk may spoil: a route that does not read is
    // passed over, the others still come.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE routes SET points = x'0102' WHERE recording_id ="
                           " (SELECT id FROM recordings WHERE path = '2024/05/01/a1.mp4');"
                           "UPDATE routes SET points = x'' WHERE recording_id ="
                           " (SELECT id FROM recordings WHERE path = '2024/05/01/a2.mp4')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    QStringList paths;
    for (const ArchiveRoute &route : index.routes(kT0, kT0 + 30 * kDay, 5))
        paths.append(route.path);
    // c1 has no fixes and therefore no route, which leaves b1 of the four.
    EXPECT_EQ(paths, QStringList{"2024/05/11/b1.mp4"});
}

TEST_F(ArchiveIndexTest, AnIndexWithoutRoutesGetsThemFromItsFixesAndKeepsItsRows)
{
    // The layout before routes: the same tables without them, at version 2.
    const QString old = QDir(_dir.path()).filePath("old.sqlite");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &db), SQLITE_OK);
    // SQLite may still hold committed rows in the write-ahead log beside the database. The
    // checkpoint moves them into the main file; the copy below takes that file alone and would
    // otherwise miss them.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(QFile::copy(file(), old));
    ASSERT_EQ(sqlite3_open(QFile::encodeName(old).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE routes; PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    ArchiveIndex migrated;
    // Version 2 is carried over on open, where version 0 in the last test below is emptied.
    ASSERT_TRUE(migrated.open(old)) << migrated.lastError().toStdString();
    QHash<QString, int64_t> counts = migrated.counts();
    EXPECT_EQ(counts, index.counts());
    EXPECT_EQ(counts["routes"], 3);
    EXPECT_EQ(migrated.trips().size(), 3);
    const auto offsetsOf = [](const QVector<ArchiveRoute> &routes) {
        QVector<std::pair<QString, QVector<double>>> all;
        for (const ArchiveRoute &route : routes) {
            all.append({route.path, {}});
            for (const ArchiveFix &fix : route.fixes)
                all.last().second.append(fix.offset);
        }
        return all;
    };
    EXPECT_EQ(offsetsOf(migrated.routes(kT0, kT0 + 30 * kDay, 5)), offsetsOf(index.routes(kT0, kT0 + 30 * kDay, 5)));
    ArchiveQuery jolt;
    jolt.event = "jolt";
    EXPECT_EQ(migrated.find(jolt).size(), 1);
}

TEST_F(ArchiveIndexTest, ARecordingPutAgainReplacesItsRowsAndARemovedOneLeavesNone)
{
    const Drive &a1 = kDrives[0];
    ASSERT_TRUE(index.putRecording(recordingOf(a1), fixesOf(a1), a1.events));
    QHash<QString, int64_t> counts = index.counts();
    EXPECT_EQ(counts["recordings"], 4);
    // Three drives with 60 fixes each, still 180 and not 240 after a1 is put a second time.
    // fixes_place has to hold the same number, one entry per fix.
    EXPECT_EQ(counts["fixes"], 180);
    EXPECT_EQ(counts["fixes_place"], 180);
    EXPECT_EQ(counts["events"], 3);

    ASSERT_TRUE(index.removeRecording(a1.path));
    counts = index.counts();
    EXPECT_EQ(counts["recordings"], 3);
    EXPECT_EQ(counts["fixes"], 120);
    EXPECT_EQ(counts["fixes_place"], 120);
    // Of the three events the jolt and the braking went with a1; b1's remains.
    EXPECT_EQ(counts["events"], 1);
    EXPECT_EQ(counts["files"], 3);
}

TEST_F(ArchiveIndexTest, AHashIsKeptWhileTheFileStaysTheSame)
{
    ASSERT_TRUE(index.setFileHash("2024/05/01/a1.mp4", "abc"));
    EXPECT_EQ(index.fileHash("2024/05/01/a1.mp4", 1000, kT0), "abc");
    // One byte or one millisecond off is enough to lose the hash.
    EXPECT_EQ(index.fileHash("2024/05/01/a1.mp4", 1001, kT0), "");
    EXPECT_EQ(index.fileHash("2024/05/01/a1.mp4", 1000, kT0 + 1), "");
    // Read again after a change of size or time, the recording keeps no stale hash.
    ArchiveRecording changed = recordingOf(kDrives[0]);
    changed.files[0].size = 2000;
    ASSERT_TRUE(index.putRecording(changed, {}, {}));
    EXPECT_EQ(index.fileHash("2024/05/01/a1.mp4", 2000, kT0), "");
}

TEST_F(ArchiveIndexTest, AFailedTransactionLeavesNothing)
{
    const bool ok = index.transaction([&] {
        // The removal has been carried out by the time false is returned, so the count of 4 shows
        // that it was rolled back.
        index.removeRecording("2024/05/01/a1.mp4");
        return false;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(index.counts()["recordings"], 4);
}

TEST_F(ArchiveIndexTest, AnIndexOfAnotherVersionIsEmptiedOnOpen)
{
    const QString other = QDir(_dir.path()).filePath("other.sqlite");
    {
        // The block ends this index's life before sqlite3 opens the same file and sets another
        // version.
        ArchiveIndex old;
        ASSERT_TRUE(old.open(other));
        ASSERT_TRUE(old.putRecording(recordingOf(kDrives[0]), fixesOf(kDrives[0]), {}));
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    ArchiveIndex reopened;
    ASSERT_TRUE(reopened.open(other));
    EXPECT_EQ(reopened.counts()["recordings"], 0);
    EXPECT_EQ(reopened.counts()["fixes_place"], 0);
}

}  // namespace
