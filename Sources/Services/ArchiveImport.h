#pragma once

#include "ArchiveSync.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

struct ArchiveImportProgress {
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;
    int filesDone = 0;
    int filesTotal = 0;
    // Negative until there is enough to go by.
    double secondsLeft = -1;
    QString file;  // the file being read, on the card or in the archive
};

struct ArchiveImportResult {
    bool ok = true;
    bool cancelled = false;
    QString error;
    int copied = 0;
    int skipped = 0;  // already in the archive: same name, size and SHA-256
    // A different file under the same name is already in the archive; both are left as they are.
    QStringList conflicts;
    int64_t bytesCopied = 0;
    ArchiveSyncResult index;
};
Q_DECLARE_METATYPE(ArchiveImportResult)

// Files a card's recordings into the archive: each file under YYYY/MM/DD/ by the recording's
// start, with its name. A file the archive already holds (same name, size and SHA-256) is skipped.
// A copy is written under a temporary name beside its place, hashed after the write and renamed
// into place without replacing anything, so a Cancel, a pulled card or a full disk leaves no
// partial file and the next import carries on. The card is only read. The index is brought up to
// date at the end, even after a stop, with what was filed.
class ArchiveImport
{
public:
    // Called on the importing thread after every piece of a file read or written.
    using Progress = std::function<void(const ArchiveImportProgress &)>;

    static ArchiveImportResult run(const QString &card, const QString &root, const std::atomic<bool> *cancel = nullptr,
                                   const Progress &progress = {});

    // The SHA-256 of a file in lower-case hex; empty when it cannot be read.
    static QString sha256(const QString &path, const std::atomic<bool> *cancel = nullptr);
};
