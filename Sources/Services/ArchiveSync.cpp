/*
 * Compares each recording in the folder with the stamp the index holds for it and reads only the
 * new or changed ones. The map of known stamps drives this: a path found in the folder is taken
 * out of it, so what remains at the end is gone from the folder and is removed from the index.
 * Trips are grouped last, from the recordings read back out of the index, so the writes and
 * removals must come first.
 */
#include "ArchiveSync.h"

#include "ArchiveFolder.h"
#include "MediaListService.h"
#include "RecordingLength.h"
#include "SeekMarkers.h"
#include "TelemetryFormats.h"
#include "TelemetryMarkers.h"
#include "TripGrouping.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Turns the track's speed into km/h: 50 becomes 92.6.
constexpr double kKmhPerKnot = 1.852;

QString localPathOf(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// These words go into the index as the event's kind, so a query's event text must use the same
// ones.
QString eventKindName(SeekMarker::Kind kind)
{
    switch (kind) {
    case SeekMarker::Kind::jolt:
        return QStringLiteral("jolt");
    case SeekMarker::Kind::hardBraking:
        return QStringLiteral("braking");
    case SeekMarker::Kind::event:
        break;
    }
    return QStringLiteral("event");
}

ArchiveFile fileOf(const QString &root, const QString &path, const QHash<QString, QString> &hashes)
{
    const QFileInfo info(path);
    ArchiveFile file;
    file.path = archive::relativePath(root, path);
    file.size = info.size();
    file.mtimeMs = info.lastModified().toMSecsSinceEpoch();
    // Looked up by the relative path set above; a file with no known hash gets a null string.
    file.sha256 = hashes.value(file.path);
    return file;
}

// Everything the index keeps of one recording, read with the parsers playback uses.
void readRecording(const Media &media, const QString &front, ArchiveRecording &recording, QVector<ArchiveFix> &fixes,
                   QVector<ArchiveEvent> &events)
{
    const QDateTime start = media.date();
    if (start.isValid())
        recording.startMs = start.toMSecsSinceEpoch();
    recording.seconds = recordingSeconds(front);
    recording.mode = media.type() ? mediaTypeName(*media.type()) : QString();
    recording.channels = int(media.channels());
    recording.damaged = media.isDamaged();

    const RecordingTelemetry telemetry = readRecordingTelemetry(front, start);
    for (auto it = telemetry.track.constBegin(); it != telemetry.track.constEnd(); ++it) {
        const UserData &fix = *it.value();
        ArchiveFix row;
        row.timeMs = it.key().toMSecsSinceEpoch();
        // Seconds into the recording; without a valid start there is nothing to measure from and
        // it stays 0.
        row.offset = start.isValid() ? start.msecsTo(it.key()) / 1000.0 : 0;
        row.latitude = fix.getGpsLat();
        row.longitude = fix.getGpsLon();
        row.speedKmh = fix.gpsSpeed * kKmhPerKnot;
        // One NaN or infinite value drops the whole fix, which keeps such values out of the
        // distance and speed tests.
        if (std::isfinite(row.latitude) && std::isfinite(row.longitude) && std::isfinite(row.speedKmh))
            fixes.append(row);
    }
    QList<TelemetryMarker> markers = joltMarkers(telemetry.gsensor, recording.seconds);
    // Braking is placed relative to the start, so without one only the jolts are searched.
    if (start.isValid())
        markers += hardBrakingMarkers(telemetry.track, start);
    for (const SeekMarker &marker : findSeekMarkers(markers, QVector<Media>{media}, start, recording.seconds))
        events.append({eventKindName(marker.kind), marker.seconds, marker.g});
}

// groupTrips answers with positions in the list it was given, so list must keep its order until
// the paths have been copied.
QVector<ArchiveTrip> tripsOf(const QString &root, const QVector<ArchiveRecording> &recordings)
{
    QList<TripRecording> list;
    for (const ArchiveRecording &r : recordings) {
        // Trips run on over midnight, so every recording counts as one folder's.
        const QDateTime start = r.startMs ? QDateTime::fromMSecsSinceEpoch(*r.startMs) : QDateTime();
        list.append({r.path, root, start, r.seconds, r.mode == QLatin1String("event")});
    }
    QVector<ArchiveTrip> trips;
    for (const Trip &trip : groupTrips(list)) {
        ArchiveTrip row{trip.start.toMSecsSinceEpoch(), trip.end.toMSecsSinceEpoch(), {}};
        for (int i : trip.chain)
            row.paths.append(list[i].path);
        for (int i : trip.events)
            row.paths.append(list[i].path);
        trips.append(row);
    }
    return trips;
}

}  // namespace

ArchiveSyncResult syncArchiveIndex(ArchiveIndex &index, const QString &root, const std::atomic<bool> *cancel,
                                   const QHash<QString, QString> &hashes,
                                   const std::function<void(int, int)> &progress)
{
    ArchiveSyncResult result;
    // Fills in the shared result, so the counts reached before the failure are returned with the
    // error.
    const auto failed = [&] {
        result.ok = false;
        result.error = index.lastError();
        return result;
    };
    MediaListService catalogue;
    catalogue.add(root);
    const QVector<Media> &list = catalogue.mediaList();
    QHash<QString, ArchiveStamp> known = index.stamps();

    for (int i = 0; i < list.size(); ++i) {
        // Checked once per recording, so one being read is finished first. This return comes
        // before the removals and the trip grouping.
        if (cancel && cancel->load()) {
            result.cancelled = true;
            return result;
        }
        if (progress)
            progress(i, int(list.size()));
        const Media &media = list[i];
        const QString front = localPathOf(media.url());
        ArchiveRecording recording;
        recording.path = archive::relativePath(root, front);
        recording.files.append(fileOf(root, front, hashes));
        if (!media.rearPath().isEmpty() && QFileInfo::exists(media.rearPath())) {
            recording.rearPath = archive::relativePath(root, media.rearPath());
            recording.files.append(fileOf(root, media.rearPath(), hashes));
        }
        // Front and rear share one stamp, the sum of sizes and the newest time: 100 and 60 bytes
        // give 160. A rear file that appears later changes the sum, and the recording is read
        // again.
        ArchiveStamp stamp;
        for (const ArchiveFile &file : std::as_const(recording.files)) {
            stamp.size += file.size;
            stamp.mtimeMs = std::max(stamp.mtimeMs, file.mtimeMs);
        }
        const auto was = known.constFind(recording.path);
        const bool isNew = was == known.constEnd();
        if (!isNew) {
            // Both isNew and same are taken before the erase, after which was is no longer valid.
            const bool same = *was == stamp;
            // Taken out even when the stamp differs, or the loop below would remove a recording
            // that is still there.
            known.erase(was);
            if (same) {
                ++result.unchanged;
                continue;
            }
        }
        QVector<ArchiveFix> fixes;
        QVector<ArchiveEvent> events;
        readRecording(media, front, recording, fixes, events);
        if (!index.putRecording(recording, fixes, events))
            return failed();
        ++(isNew ? result.added : result.updated);
    }
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        if (!index.removeRecording(it.key()))
            return failed();
        ++result.removed;
    }
    // An index without trips gets them grouped even if nothing changed.
    if (result.added + result.updated + result.removed > 0 || index.trips().isEmpty()) {
        // Grouping needs the unchanged recordings too, so the whole set is read from the index.
        if (!index.setTrips(tripsOf(root, index.recordings())))
            return failed();
    }
    if (progress)
        progress(int(list.size()), int(list.size()));
    return result;
}
