/*
 * Keeps an SQLite cache of what the recordings say: their files, fixes, events, trips and thinned
 * routes. open() comes first and brings the tables to the current layout. After that
 * putRecording() swaps in one recording at a time, and setTrips() groups recordings that are
 * already stored. Writes run inside transaction(), whose nesting lets these methods call each
 * other or be batched by a caller and still commit once. Statements are prepared once and shared
 * through a cache, and a failure leaves its text in _error and comes back as false or an empty
 * result.
 */
#include "ArchiveIndex.h"

#include "ArchiveIndexQuery.h"
#include "ArchiveRoutePoints.h"

#include <QFile>
#include <QMap>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <iterator>

using archive_index_detail::Query;

namespace {

// Each recording's fixes thinned for a map, with the span of time they cover. An index of the
// layout before them gets them in place, its other rows kept.
const char *const kRoutesTable =
    "CREATE TABLE routes("
    " recording_id INTEGER PRIMARY KEY,"
    " first_ms INTEGER NOT NULL,"
    " last_ms INTEGER NOT NULL,"
    " points BLOB NOT NULL)";
// Kept as a constant of its own, like the table above, so createSchema() and addRoutes() run the
// same text and an index brought up from version 2 ends with the same routes table as a new one.
const char *const kRoutesTime = "CREATE INDEX routes_time ON routes(first_ms, last_ms)";

// Other version changes empty the index: it is a cache of what the files say.
const char *const kSchema[] = {
    "CREATE TABLE recordings("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL UNIQUE,"
    " rear_path TEXT,"
    " start_ms INTEGER,"
    " seconds REAL NOT NULL,"
    " mode TEXT,"
    " channels INTEGER NOT NULL,"
    " size INTEGER NOT NULL,"
    " mtime_ms INTEGER NOT NULL,"
    " damaged INTEGER NOT NULL,"
    " trip_id INTEGER)",
    "CREATE INDEX recordings_start ON recordings(start_ms)",
    "CREATE TABLE files("
    " path TEXT PRIMARY KEY,"
    " recording_id INTEGER NOT NULL,"
    " size INTEGER NOT NULL,"
    " mtime_ms INTEGER NOT NULL,"
    " sha256 TEXT) WITHOUT ROWID",
    "CREATE INDEX files_recording ON files(recording_id)",
    "CREATE TABLE trips(id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL)",
    "CREATE TABLE fixes("
    " id INTEGER PRIMARY KEY,"
    " recording_id INTEGER NOT NULL,"
    " time_ms INTEGER NOT NULL,"
    " offset REAL NOT NULL,"
    " latitude REAL NOT NULL,"
    " longitude REAL NOT NULL,"
    " speed_kmh REAL NOT NULL)",
    // Covering, so the routes of a span of time are read from the index alone, in order.
    "CREATE INDEX fixes_time ON fixes(time_ms, recording_id, offset, latitude, longitude, speed_kmh)",
    "CREATE INDEX fixes_recording ON fixes(recording_id, offset)",
    "CREATE VIRTUAL TABLE fixes_place USING rtree(id, min_lat, max_lat, min_lon, max_lon)",
    "CREATE TABLE events("
    " id INTEGER PRIMARY KEY,"
    " recording_id INTEGER NOT NULL,"
    " kind TEXT NOT NULL,"
    " offset REAL NOT NULL,"
    " time_ms INTEGER,"
    " g REAL NOT NULL)",
    "CREATE INDEX events_time ON events(time_ms)",
    "CREATE INDEX events_recording ON events(recording_id)",
    kRoutesTable,
    kRoutesTime,
};

// The order matters: counts() pairs each name with the query at the same position, so a table
// added here needs its query at the same place there.
const char *const kTables[] = {"recordings", "files", "trips", "fixes", "fixes_place", "events", "routes"};


}  // namespace

ArchiveIndex::~ArchiveIndex()
{
    // Statements go before the connection, because sqlite3_close refuses to close a database that
    // still has unfinalized statements.
    for (sqlite3_stmt *s : std::as_const(_statements))
        sqlite3_finalize(s);
    if (_db)
        sqlite3_close(_db);
}

// Returns false so a caller can write "return fail(...)". Call it right after the SQLite call that
// failed, since the next call on the connection replaces the message it reads.
bool ArchiveIndex::fail(const char *what)
{
    _error = QString("%1: %2").arg(QLatin1String(what), QString::fromUtf8(_db ? sqlite3_errmsg(_db) : "no database"));
    return false;
}

// The cache is keyed by the address of the text, not its characters, so sql must be a literal or
// other static string; a reused buffer would bring back the statement of its earlier text. Callers
// with the same address share one statement, so two queries over it must not be in use at once.
sqlite3_stmt *ArchiveIndex::statement(const char *sql)
{
    if (sqlite3_stmt *s = _statements.value(sql))
        return s;
    sqlite3_stmt *s = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused, so it is not
    // built in the small memory pool meant for short-lived ones.
    if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        fail("cannot prepare a statement");
        return nullptr;
    }
    _statements.insert(sql, s);
    return s;
}

bool ArchiveIndex::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    _error = QString::fromUtf8(message ? message : sqlite3_errmsg(_db));
    // SQLite allocated the message, so SQLite has to free it; a null pointer is accepted.
    sqlite3_free(message);
    return false;
}

bool ArchiveIndex::open(const QString &file, QString *error)
{
    const auto failed = [&] {
        if (error)
            *error = _error;
        if (_db) {
            sqlite3_close(_db);
            _db = nullptr;
        }
        return false;
    };
    const QByteArray name = QFile::encodeName(file);
    if (sqlite3_open_v2(name.constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle. The message is read from it first, and only
        // then does failed() close it.
        fail("cannot open the index");
        return failed();
    }
    // Another import may hold the write lock for a while; it is waited for, not reported.
    sqlite3_busy_timeout(_db, 60000);
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL"))
        return failed();

    // The version is read under the write lock, so of two processes opening a new index at the
    // same moment, the second waits and then finds the tables already built. A failure halfway
    // rolls the tables and the version back together.
    const bool ok = transaction([this] {
        int version = 0;
        {
            // The inner block ends the query before dropSchema() finalizes the cached statement it
            // stands on.
            Query q(statement("PRAGMA user_version"));
            if (!q.ok() || q.step() != SQLITE_ROW)
                return fail("cannot read the index's version");
            version = int(q.integer(0));
        }
        if (version == kSchemaVersion)
            return true;
        if (version == 2)
            return addRoutes();
        // A new file reports version 0, so it takes this path as well; the drops then find nothing
        // to remove.
        return dropSchema() && createSchema();
    });
    if (!ok)
        return failed();
    return true;
}

bool ArchiveIndex::dropSchema()
{
    // The cached statements belong to the layout about to go. The cache is cleared with them, so
    // statement() prepares afresh instead of handing out a finalized pointer.
    for (sqlite3_stmt *s : std::as_const(_statements))
        sqlite3_finalize(s);
    _statements.clear();
    static const char *const drops[] = {
        "DROP TABLE IF EXISTS recordings", "DROP TABLE IF EXISTS files",       "DROP TABLE IF EXISTS trips",
        "DROP TABLE IF EXISTS fixes",      "DROP TABLE IF EXISTS fixes_place", "DROP TABLE IF EXISTS events",
        "DROP TABLE IF EXISTS routes",
    };
    for (const char *sql : drops) {
        if (!exec(sql))
            return false;
    }
    return true;
}

bool ArchiveIndex::createSchema()
{
    for (const char *sql : kSchema) {
        if (!exec(sql))
            return false;
    }
    static_assert(kSchemaVersion == 3, "the pragma below writes the version");
    return exec("PRAGMA user_version = 3");
}

bool ArchiveIndex::addRoutes()
{
    // Fills routes from the stored fixes without reading the recordings' files. The rows arrive
    // grouped by recording, so one recording's fixes are held in memory at a time.
    if (!exec(kRoutesTable) || !exec(kRoutesTime))
        return false;
    QVector<ArchiveFix> fixes;
    int64_t recording = -1;
    {
        Query q(statement("SELECT recording_id, time_ms, offset, latitude, longitude, speed_kmh FROM fixes"
                          " ORDER BY recording_id, time_ms"));
        if (!q.ok())
            return false;
        int status;
        while ((status = q.step()) == SQLITE_ROW) {
            // A change of id means the recording before is complete. With rows for 7, 7, 9, the
            // first row calls putRoute() with an empty list, which does nothing; the row for 9
            // stores 7's route, and the call after the loop stores 9's.
            if (q.integer(0) != recording) {
                if (!putRoute(recording, fixes))
                    return false;
                recording = q.integer(0);
                fixes.clear();
            }
            fixes.append({q.integer(1), q.real(2), q.real(3), q.real(4), q.real(5)});
        }
        // Anything but SQLITE_DONE means the reading broke off; going on would mark the index as
        // version 3 with routes missing.
        if (status != SQLITE_DONE)
            return fail("cannot read the fixes");
    }
    if (!putRoute(recording, fixes))
        return false;
    static_assert(kSchemaVersion == 3, "the pragma below writes the version");
    return exec("PRAGMA user_version = 3");
}

// The fixes must be in time order, because the first and last ones kept become the span of time
// the route is looked up by.
bool ArchiveIndex::putRoute(int64_t recordingId, const QVector<ArchiveFix> &fixes)
{
    // A recording without fixes gets no row in routes; there would be no first or last time to
    // store.
    if (fixes.isEmpty())
        return true;
    const QVector<ArchiveFix> kept = archive_route::thinned(fixes, archive_route::kStoredStepMs);
    const QByteArray points = archive_route::pack(kept);
    Query q(statement("INSERT INTO routes(recording_id, first_ms, last_ms, points) VALUES (?1, ?2, ?3, ?4)"));
    if (!q.ok())
        return false;
    q.bind(1, recordingId).bind(2, kept.first().timeMs).bind(3, kept.last().timeMs).bind(4, points);
    return q.run() || fail("cannot add a route");
}

bool ArchiveIndex::transaction(const std::function<bool()> &work)
{
    if (!_db)
        return false;
    // An inner call runs its work inside the transaction already open and sends no SQL of its own.
    // Its failure is remembered in _rollback, so the outermost call undoes everything even if the
    // work in between ignores the false and returns true.
    if (_depth > 0) {
        ++_depth;
        const bool ok = work();
        --_depth;
        if (!ok)
            _rollback = true;
        return ok;
    }
    // IMMEDIATE takes the write lock at the start, where the busy timeout applies. A transaction
    // that began by reading could be refused at its first write without any wait.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    _depth = 1;
    _rollback = false;
    bool ok = work() && !_rollback;
    _depth = 0;
    if (ok && !exec("COMMIT"))
        ok = false;
    if (!ok) {
        // ROLLBACK can fail too, for instance when SQLite has already rolled back by itself after
        // a full disk, and exec() would then overwrite the error that explains the failure.
        const QString error = _error;
        exec("ROLLBACK");
        _error = error;
    }
    return ok;
}

std::optional<int64_t> ArchiveIndex::recordingId(const QString &path)
{
    Query q(statement("SELECT id FROM recordings WHERE path = ?1"));
    if (!q.ok())
        return std::nullopt;
    q.bind(1, path);
    if (q.step() != SQLITE_ROW)
        return std::nullopt;
    return q.integer(0);
}

// A stamp holds what putRecording() stored: the sum of the sizes of the recording's files and
// their latest modification time. Whatever is compared with it has to be worked out the same way.
QHash<QString, ArchiveStamp> ArchiveIndex::stamps()
{
    QHash<QString, ArchiveStamp> result;
    Query q(statement("SELECT path, size, mtime_ms FROM recordings"));
    if (!q.ok())
        return result;
    while (q.step() == SQLITE_ROW)
        result.insert(q.text(0), {q.integer(1), q.integer(2)});
    return result;
}

bool ArchiveIndex::removeRecording(const QString &path)
{
    return transaction([&] {
        const std::optional<int64_t> id = recordingId(path);
        if (!id)
            return true;
        // The places are found through the rows in fixes, so they must go first; once those rows
        // are deleted, nothing links a place to its recording.
        static const char *const deletes[] = {
            "DELETE FROM fixes_place WHERE id IN (SELECT id FROM fixes WHERE recording_id = ?1)",
            "DELETE FROM fixes WHERE recording_id = ?1",
            "DELETE FROM events WHERE recording_id = ?1",
            "DELETE FROM routes WHERE recording_id = ?1",
            "DELETE FROM files WHERE recording_id = ?1",
            "DELETE FROM recordings WHERE id = ?1",
        };
        for (const char *sql : deletes) {
            Query q(statement(sql));
            if (!q.ok() || !q.bind(1, *id).run())
                return fail("cannot remove a recording");
        }
        return true;
    });
}

bool ArchiveIndex::putRecording(const ArchiveRecording &recording, const QVector<ArchiveFix> &fixes,
                                const QVector<ArchiveEvent> &events)
{
    return transaction([&] {
        // A hash already worked out survives the recording being read again, if the file is the same.
        QHash<QString, QString> hashes;
        // Must run before removeRecording(), which deletes the rows fileHash() reads. A hash given
        // by the caller wins; otherwise the stored one is kept only if path, size and time all
        // match.
        for (const ArchiveFile &file : recording.files)
            hashes.insert(file.path, file.sha256.isEmpty() ? fileHash(file.path, file.size, file.mtimeMs) : file.sha256);
        if (!removeRecording(recording.path))
            return false;
        int64_t size = 0;
        int64_t mtime = 0;
        // One stamp covers all the files: 300 bytes at time 5000 and 200 bytes at time 7000 give
        // size 500 and time 7000.
        for (const ArchiveFile &file : recording.files) {
            size += file.size;
            mtime = std::max(mtime, file.mtimeMs);
        }
        int64_t id = 0;
        {
            Query q(statement("INSERT INTO recordings(path, rear_path, start_ms, seconds, mode, channels, size,"
                              " mtime_ms, damaged) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
            if (!q.ok())
                return false;
            q.bind(1, recording.path)
                .bind(2, recording.rearPath.isEmpty() ? QString() : recording.rearPath)
                .bind(3, recording.startMs)
                .bind(4, recording.seconds)
                .bind(5, recording.mode.isEmpty() ? QString() : recording.mode)
                .bind(6, int64_t(recording.channels))
                .bind(7, size)
                .bind(8, mtime)
                .bind(9, int64_t(recording.damaged ? 1 : 0));
            if (!q.run())
                return fail("cannot add a recording");
            // Taken at once, because the inserts into fixes below change the last row id.
            id = sqlite3_last_insert_rowid(_db);
        }
        for (const ArchiveFile &file : recording.files) {
            // REPLACE covers a path that is still filed under another recording: its row moves to
            // this one instead of breaking the primary key.
            Query q(statement("INSERT OR REPLACE INTO files(path, recording_id, size, mtime_ms, sha256)"
                              " VALUES (?1, ?2, ?3, ?4, ?5)"));
            if (!q.ok())
                return false;
            const QString hash = hashes.value(file.path);
            q.bind(1, file.path).bind(2, id).bind(3, file.size).bind(4, file.mtimeMs).bind(5, hash.isEmpty() ? QString() : hash);
            if (!q.run())
                return fail("cannot add a file");
        }
        for (const ArchiveFix &fix : fixes) {
            int64_t fixId = 0;
            {
                Query q(statement("INSERT INTO fixes(recording_id, time_ms, offset, latitude, longitude, speed_kmh)"
                                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
                if (!q.ok())
                    return false;
                q.bind(1, id).bind(2, fix.timeMs).bind(3, fix.offset).bind(4, fix.latitude).bind(5, fix.longitude).bind(6, fix.speedKmh);
                if (!q.run())
                    return fail("cannot add a fix");
                fixId = sqlite3_last_insert_rowid(_db);
            }
            // A fix is a point, so each coordinate serves as both minimum and maximum. The R-tree
            // keeps its bounds as 32-bit floats rounded outwards; the exact values are those in
            // fixes, under the same id.
            Query q(statement("INSERT INTO fixes_place(id, min_lat, max_lat, min_lon, max_lon) VALUES (?1, ?2, ?2, ?3, ?3)"));
            if (!q.ok())
                return false;
            if (!q.bind(1, fixId).bind(2, fix.latitude).bind(3, fix.longitude).run())
                return fail("cannot add a fix's place");
        }
        // putRoute() needs time order, which the caller's list need not have. Fixes with equal
        // times keep the order they came in.
        QVector<ArchiveFix> inTime = fixes;
        std::stable_sort(inTime.begin(), inTime.end(), [](const ArchiveFix &a, const ArchiveFix &b) { return a.timeMs < b.timeMs; });
        if (!putRoute(id, inTime))
            return false;
        for (const ArchiveEvent &event : events) {
            Query q(statement("INSERT INTO events(recording_id, kind, offset, time_ms, g) VALUES (?1, ?2, ?3, ?4, ?5)"));
            if (!q.ok())
                return false;
            // The time stays unset when the recording's start is unknown. Otherwise the offset is
            // rounded to the millisecond: a start of 1000000 and an offset of 12.3456 s give
            // 1012346.
            std::optional<int64_t> time;
            if (recording.startMs)
                time = *recording.startMs + int64_t(std::llround(event.offset * 1000));
            if (!q.bind(1, id).bind(2, event.kind).bind(3, event.offset).bind(4, time).bind(5, event.g).run())
                return fail("cannot add an event");
        }
        return true;
    });
}

QVector<ArchiveRecording> ArchiveIndex::recordings()
{
    QVector<ArchiveRecording> result;
    Query q(statement("SELECT path, rear_path, start_ms, seconds, mode, channels, damaged FROM recordings ORDER BY path"));
    if (!q.ok())
        return result;
    while (q.step() == SQLITE_ROW) {
        // The files list stays empty here, so handing such a recording back to putRecording()
        // would drop its rows in files and set its stamp to zero.
        ArchiveRecording r;
        r.path = q.text(0);
        r.rearPath = q.text(1);
        r.startMs = q.optionalInteger(2);
        r.seconds = q.real(3);
        r.mode = q.text(4);
        r.channels = int(q.integer(5));
        r.damaged = q.integer(6) != 0;
        result.append(r);
    }
    return result;
}

bool ArchiveIndex::setTrips(const QVector<ArchiveTrip> &trips)
{
    return transaction([&] {
        // Trip ids start again from 1 once the table is empty, so a trip_id left over from before
        // would put its recording under an unrelated new trip.
        if (!exec("UPDATE recordings SET trip_id = NULL") || !exec("DELETE FROM trips"))
            return false;
        for (const ArchiveTrip &trip : trips) {
            int64_t id = 0;
            {
                Query q(statement("INSERT INTO trips(start_ms, end_ms) VALUES (?1, ?2)"));
                if (!q.ok() || !q.bind(1, trip.startMs).bind(2, trip.endMs).run())
                    return fail("cannot add a trip");
                id = sqlite3_last_insert_rowid(_db);
            }
            for (const QString &path : trip.paths) {
                // A path the index does not hold matches no row and changes nothing. A path listed
                // under two trips ends up in the later one.
                Query q(statement("UPDATE recordings SET trip_id = ?1 WHERE path = ?2"));
                if (!q.ok() || !q.bind(1, id).bind(2, path).run())
                    return fail("cannot file a recording under its trip");
            }
        }
        return true;
    });
}

QVector<ArchiveTrip> ArchiveIndex::trips()
{
    QVector<ArchiveTrip> result;
    // Maps a trip's id to its position in result, which is ordered by start and not by id: id 4
    // starting at 100 and id 2 starting at 200 give 4 to 0 and 2 to 1.
    QMap<int64_t, int> rows;
    {
        Query q(statement("SELECT id, start_ms, end_ms FROM trips ORDER BY start_ms, id"));
        if (!q.ok())
            return result;
        while (q.step() == SQLITE_ROW) {
            rows.insert(q.integer(0), result.size());
            result.append({q.integer(1), q.integer(2), {}});
        }
    }
    Query q(statement("SELECT trip_id, path FROM recordings WHERE trip_id IS NOT NULL ORDER BY start_ms, path"));
    if (!q.ok())
        return result;
    while (q.step() == SQLITE_ROW) {
        const auto row = rows.constFind(q.integer(0));
        // A recording whose trip is not among those read is left out.
        if (row != rows.constEnd())
            result[*row].paths.append(q.text(1));
    }
    return result;
}

QString ArchiveIndex::fileHash(const QString &path, int64_t size, int64_t mtimeMs)
{
    // Size and time are part of the match, so a file changed since it was hashed does not get its
    // old hash back.
    Query q(statement("SELECT sha256 FROM files WHERE path = ?1 AND size = ?2 AND mtime_ms = ?3"));
    if (!q.ok())
        return QString();
    q.bind(1, path).bind(2, size).bind(3, mtimeMs);
    return q.step() == SQLITE_ROW ? q.text(0) : QString();
}

bool ArchiveIndex::setFileHash(const QString &path, const QString &sha256)
{
    return transaction([&] {
        // Only the path is matched and the stored size and time stay as they are, so the hash must
        // be that of the file the row describes.
        Query q(statement("UPDATE files SET sha256 = ?2 WHERE path = ?1"));
        return q.ok() && (q.bind(1, path).bind(2, sha256).run() || fail("cannot keep a file's hash"));
    });
}

std::optional<int64_t> ArchiveIndex::lastStartMs()
{
    // max() skips missing starts and yields one row even for an empty table, with NULL in it, so
    // the value is read as optional.
    Query q(statement("SELECT max(start_ms) FROM recordings"));
    if (!q.ok() || q.step() != SQLITE_ROW)
        return std::nullopt;
    return q.optionalInteger(0);
}

QHash<QString, int64_t> ArchiveIndex::counts()
{
    QHash<QString, int64_t> result;
    static const char *const sql[] = {
        "SELECT count(*) FROM recordings", "SELECT count(*) FROM files", "SELECT count(*) FROM trips",
        "SELECT count(*) FROM fixes",      "SELECT count(*) FROM fixes_place", "SELECT count(*) FROM events",
        "SELECT count(*) FROM routes",
    };
    // Checks only that the lengths agree; the order has to be kept by hand.
    static_assert(std::size(sql) == std::size(kTables));
    for (size_t i = 0; i < std::size(sql); ++i) {
        Query q(statement(sql[i]));
        // A table that cannot be counted is left out of the result, which sets it apart from an
        // empty one, reported as 0.
        if (q.ok() && q.step() == SQLITE_ROW)
            result.insert(QLatin1String(kTables[i]), q.integer(0));
    }
    return result;
}
