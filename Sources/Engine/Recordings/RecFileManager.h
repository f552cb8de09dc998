#pragma once

#include "RecFileUnit.h"
#include "UserData.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

class MP4Reader;
class QIODevice;

// The recording manager: reads recording file names into units, walks folders for recordings
// and sorts them. The telemetry of the open recording lives here too (RecFileManagerTelemetry.cpp).
// It has no lock: each user holds its own manager and calls it from one thread.
class RecFileManager
{
public:
    RecFileManager();

    // Always returns a unit; names the positional rules cannot read give a unit with no start
    // time, one channel and no type.
    RecFileUnitPtr ParserFileName(const QString &location);

    // Appends to output the "avi" files (in any case) under filePath, descending at most depth
    // folder levels.
    void ListUpFiles(QStringList &output, const QString &filePath, int depth);
    // True when at least one recording was found under the folders.
    bool LoadFile(const QList<QUrl> &folderUrls);

    QList<RecFileUnitPtr> getRecFiles() const { return arrayRecFiles; }
    QList<RecFileUnitPtr> getRecSortedFiles() const { return arraySortedRecFiles; }

    QList<RecFileUnitPtr> sortRecFile(const QList<RecFileUnitPtr> &files, bool ascending);
    // flags is indexed by recTypeNumber; a unit is kept when its flag is 1.
    void rearrangeList(const uint8_t flags[3]);

    bool sortDirection() const { return _sortDirection; }
    void setSortDirection(bool ascending) { _sortDirection = ascending; }

    // Appends the G-sensor samples and GPS fixes of an MP4 recording (a path or "file:" URL) to
    // the three collections. Reads only the box headers, the moov box and the last udat box.
    // Always 0: whatever fails part-way keeps what was taken before it.
    int parseUserData(const QString &location, const QDateTime &referenceTime);
    // The same extraction from a reader that has already walked a recording.
    int parseUserData(const MP4Reader &reader, const QDateTime &referenceTime);
    void clearUserData();

    // None until the first sample of the kind has been extracted.
    const std::optional<QList<UserDataPtr>> &getUserData_GSensor() const { return gsensorDataArray; }
    const std::optional<QList<UserDataPtr>> &getUserData_GPSA() const { return gpsDataArray; }
    const std::optional<QMap<QDateTime, UserDataPtr>> &getUserData_GPS() const { return gpsDataDic; }

    // The GPS time moved by the whole number of quarter hours that brings it closest to the
    // reference; unchanged without a reference. fileLength is not used.
    QDateTime adjustFileTime(const QDateTime &referenceTime, int64_t fileLength,
                             const QDateTime &gpsTime) const;
    // ddmm.mmmm or dddmm.mmmm to decimal degrees.
    static double convertGPSdata(double value);

    // Scans an AVI header list from the file's position over size bytes for the camera's
    // telemetry streams; true when one was found (see targetIndexGSensor, targetIndexGPS).
    bool findUserDataHeaderInfo(QIODevice &file, qint64 size);
    // Reads count bytes into buffer, then a 4-byte little-endian chunk size when size is given.
    // 0, or -1 when the file ends first.
    static int read_char(QIODevice &file, char *buffer, qint64 count, quint32 *size = nullptr);

    // Chunk identifiers of the AVI telemetry streams, 0 when absent.
    quint32 targetIndexGSensor = 0;
    quint32 targetIndexGPS = 0;

private:
    QList<RecFileUnitPtr> arrayRecFiles;
    QList<RecFileUnitPtr> arraySortedRecFiles;
    bool _sortDirection = true;

    std::optional<QList<UserDataPtr>> gsensorDataArray;
    std::optional<QList<UserDataPtr>> gpsDataArray;
    std::optional<QMap<QDateTime, UserDataPtr>> gpsDataDic;
};
