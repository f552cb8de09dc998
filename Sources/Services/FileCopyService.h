#pragma once

#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <functional>

// How a copy went: files now in the destination folder, files left out because a file of the same
// name was already there, and files that could not be read or written.
struct CopyResult {
    int copied = 0;
    int skipped = 0;
    int failed = 0;

    friend bool operator==(const CopyResult &, const CopyResult &) = default;
};
Q_DECLARE_METATYPE(CopyResult)

// Copies recordings, both channel files of each, into a folder. A file reaches the destination
// only whole: it is written under a temporary name beside its final place and renamed there when
// complete, and a file already carrying its name is never replaced.
class FileCopyService
{
public:
    // Called on the copying thread after each piece of a file has been written.
    using Progress = std::function<void(const QString &source, qint64 bytesWritten)>;

    // The recording's file and, when it exists, its rear-channel partner: the same name with the
    // channel mark "_F_" changed to "_R_". A one-channel recording yields its file alone.
    static QList<QUrl> channelFiles(const QUrl &url);

    // Every channel file of the recordings, in order.
    static QList<QUrl> channelFiles(const QList<QUrl> &recordings);

    // Copies each file to destination/<its name>, in order, going on after a failure.
    static CopyResult copyFiles(const QList<QUrl> &files, const QString &destination,
                                const Progress &progress = {});

    // The same on the global thread pool; the list is taken as it is now.
    static QFuture<CopyResult> copyFilesInBackground(const QList<QUrl> &files, const QString &destination);

    enum class Outcome { copied, skipped, failed };
    static Outcome copyFile(const QString &source, const QString &target, const Progress &progress = {});
};
