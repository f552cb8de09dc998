#pragma once

#include "ArchiveIndex.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>

struct ArchiveSyncResult {
    bool ok = true;
    bool cancelled = false;
    QString error;
    int added = 0;
    int updated = 0;
    int removed = 0;
    int unchanged = 0;
};

// Brings the index in line with the recordings in the archive folder: recordings new or changed
// since they were read (by size and modification time) are read again with the catalogue's
// parsers, those gone are dropped, and the trips are worked out afresh. The files are the truth;
// an empty index is rebuilt whole this way. hashes gives the SHA-256 of files (by path relative
// to the archive) already known, so they are kept without reading the files again.
// progress is called with the recordings looked at so far and their count.
ArchiveSyncResult syncArchiveIndex(ArchiveIndex &index, const QString &root, const std::atomic<bool> *cancel = nullptr,
                                   const QHash<QString, QString> &hashes = {},
                                   const std::function<void(int done, int total)> &progress = {});
