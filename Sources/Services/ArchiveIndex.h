#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One file of a recording as the archive holds it; paths are relative to the archive folder.
struct ArchiveFile {
    QString path;
    int64_t size = 0;
    int64_t mtimeMs = 0;
    QString sha256;  // empty until an import needed it
};

// What the index keeps of one recording. Times are milliseconds since the epoch (UTC).
struct ArchiveRecording {
    QString path;      // the front (or only) channel file, relative to the archive folder
    QString rearPath;  // empty without a rear channel
    std::optional<int64_t> startMs;
    double seconds = 0;
    QString mode;  // the mode's case name ("always", "event"...), empty when the name has none
    int channels = 1;
    bool damaged = false;
    QVector<ArchiveFile> files;
};

struct ArchiveFix {
    int64_t timeMs = 0;
    double offset = 0;  // seconds from the recording's start
    double latitude = 0;
    double longitude = 0;
    double speedKmh = 0;
};

struct ArchiveEvent {
    QString kind;  // "jolt", "braking" or "event"
    double offset = 0;
    double g = 0;
};

// The size and modification time the index read a recording's files at: a recording whose
// files no longer match is read again.
struct ArchiveStamp {
    int64_t size = 0;
    int64_t mtimeMs = 0;
    friend bool operator==(const ArchiveStamp &, const ArchiveStamp &) = default;
};

// A trip as the index files it: its recordings by path.
struct ArchiveTrip {
    int64_t startMs = 0;
    int64_t endMs = 0;
    QStringList paths;
};

// What a find asks for; every filter given must hold.
struct ArchiveQuery {
    std::optional<int64_t> fromMs;
    std::optional<int64_t> toMs;
    struct Near {
        double latitude = 0;
        double longitude = 0;
        double metres = 100;
    };
    std::optional<Near> near;
    struct Box {
        double south = 0, west = 0, north = 0, east = 0;
    };
    std::optional<Box> box;
    QString event;  // "jolt", "braking", "event" or empty for any moment
    std::optional<double> speedOverKmh;
};

// A found moment: a recording and an offset into it, with the trip it belongs to.
struct ArchiveMoment {
    QString path;  // relative to the archive folder
    double offset = 0;
    std::optional<int64_t> timeMs;
    std::optional<int64_t> tripStartMs;
    std::optional<int64_t> tripEndMs;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> speedKmh;
    QString event;  // empty for a moment that is not an event
    double g = 0;
};

// One recording's route for a map, thinned out in time.
struct ArchiveRoute {
    QString path;
    QVector<ArchiveFix> fixes;
};

// The archive's index: an SQLite database beside the archive's files. Every statement the
// archive runs is in ArchiveIndex*.cpp; the rest of the program sees these verbs only, so another
// store could stand behind them. Values reach SQL as bound parameters, never as text.
// One object per thread; several processes may share one database file (SQLite locks it).
class ArchiveIndex
{
public:
    // The layout this build writes. An index of version 2 gets the routes it lacks from its own
    // fixes; one of any other version is emptied and built again.
    static constexpr int kSchemaVersion = 3;

    ArchiveIndex() = default;
    ArchiveIndex(const ArchiveIndex &) = delete;
    ArchiveIndex &operator=(const ArchiveIndex &) = delete;
    ~ArchiveIndex();

    // Opens or creates the database; an index of an older or newer layout is emptied. False with
    // error set when it cannot be opened.
    bool open(const QString &file, QString *error = nullptr);
    bool isOpen() const { return _db != nullptr; }
    QString lastError() const { return _error; }

    // Runs work in one write transaction: all of it is kept, or nothing when it returns false.
    // Transactions nest; only the outermost one commits.
    bool transaction(const std::function<bool()> &work);

    // Every recording the index holds, by path, with the stamp it was read at.
    QHash<QString, ArchiveStamp> stamps();
    // Puts a recording with its fixes and events in place of the one of the same path.
    bool putRecording(const ArchiveRecording &recording, const QVector<ArchiveFix> &fixes,
                      const QVector<ArchiveEvent> &events);
    bool removeRecording(const QString &path);
    // The recordings as trips need them: path, start, length and mode (startMs missing: none).
    QVector<ArchiveRecording> recordings();
    // Replaces every trip.
    bool setTrips(const QVector<ArchiveTrip> &trips);
    QVector<ArchiveTrip> trips();

    // The SHA-256 kept for a file of this size and modification time; empty when unknown.
    QString fileHash(const QString &path, int64_t size, int64_t mtimeMs);
    bool setFileHash(const QString &path, const QString &sha256);

    QVector<ArchiveMoment> find(const ArchiveQuery &query);
    // The routes of recordings with fixes between the two times, in time order: at most one fix
    // per step seconds (never closer than the stored route's 5 s) and each recording's last.
    QVector<ArchiveRoute> routes(int64_t fromMs, int64_t toMs, double stepSeconds);

    // The start of the latest recording; none in an empty archive.
    std::optional<int64_t> lastStartMs();

    // Rows of each table, for reports and tests.
    QHash<QString, int64_t> counts();

private:
    sqlite3_stmt *statement(const char *sql);
    bool exec(const char *sql);
    bool fail(const char *what);
    bool createSchema();
    bool dropSchema();
    bool addRoutes();
    bool putRoute(int64_t recordingId, const QVector<ArchiveFix> &fixes);
    std::optional<int64_t> recordingId(const QString &path);
    QVector<ArchiveMoment> findEvents(const ArchiveQuery &query);
    QVector<ArchiveMoment> findFixes(const ArchiveQuery &query);
    QVector<ArchiveMoment> findRecordings(const ArchiveQuery &query);
    void fillTrips(QVector<ArchiveMoment> &moments, const QVector<int64_t> &tripIds);

    sqlite3 *_db = nullptr;
    QHash<const char *, sqlite3_stmt *> _statements;
    int _depth = 0;
    bool _rollback = false;
    QString _error;
};
