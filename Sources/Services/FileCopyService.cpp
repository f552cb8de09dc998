/*
 * Finds the channel files of recordings and copies files into a folder, tallying how each one
 * went. copyFilesInBackground runs copyFiles on a pool thread, which hands the files one by one to
 * copyFile. There the data goes in pieces into a temporary file beside the target, is forced to
 * disk, and only then gets its final name. Every early return before that rename lets
 * QTemporaryFile delete the partial copy.
 */
#include "FileCopyService.h"

#include "RenameWithoutReplacing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCopy, "tandem.copy")

namespace {

// The most held in memory at once, 1 MiB: a file of 2.5 MiB takes three pieces, and progress is
// told after each.
constexpr qint64 kPieceSize = 1 << 20;

}  // namespace

QList<QUrl> FileCopyService::channelFiles(const QUrl &url)
{
    QList<QUrl> files{url};
    const QFileInfo front(url.toLocalFile());
    // Only the name carries the channel mark; a folder above may hold "_F_" too.
    if (!url.isLocalFile() || !front.fileName().contains(QLatin1String("_F_")))
        return files;
    // Every "_F_" in the name is changed, so a_F_b.mp4 looks for a_R_b.mp4 in the same folder.
    const QString rear = front.dir().filePath(QString(front.fileName()).replace(QLatin1String("_F_"), QLatin1String("_R_")));
    if (QFileInfo(rear).isFile())
        files.append(QUrl::fromLocalFile(rear));
    return files;
}

QList<QUrl> FileCopyService::channelFiles(const QList<QUrl> &recordings)
{
    QList<QUrl> files;
    for (const QUrl &url : recordings)
        files += channelFiles(url);
    return files;
}

FileCopyService::Outcome FileCopyService::copyFile(const QString &source, const QString &target,
                                                   const Progress &progress)
{
    // exists follows links and is false for one whose target is gone, so isSymLink is asked too;
    // such a link also holds the name.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return Outcome::skipped;

    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        qCInfo(lcCopy) << "cannot read" << source << input.errorString();
        return Outcome::failed;
    }
    const QFileInfo sourceInfo(source);
    // Taken before the first read, as the measure of a whole copy; a source that grows meanwhile
    // fails the comparison below as well.
    const qint64 expected = input.size();

    // Beside the final place, so that the rename stays on one file system; hidden while incomplete.
    const QFileInfo targetInfo(target);
    QTemporaryFile output(targetInfo.dir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(targetInfo.fileName())));
    if (!output.open()) {
        qCInfo(lcCopy) << "cannot write in" << targetInfo.absolutePath() << output.errorString();
        return Outcome::failed;
    }

    qint64 written = 0;
    QByteArray piece;
    while (true) {
        piece = input.read(kPieceSize);
        // An empty piece means the end or a read error alike; the check after the loop tells them
        // apart.
        if (piece.isEmpty())
            break;
        if (output.write(piece) != piece.size()) {
            qCInfo(lcCopy) << "cannot write" << output.fileName() << output.errorString();
            return Outcome::failed;
        }
        written += piece.size();
        if (progress)
            progress(source, written);
    }
    // A read error (the card pulled out) or a source that shrank while being read is not a copy.
    if (input.error() != QFileDevice::NoError || written != expected) {
        qCInfo(lcCopy) << "reading" << source << "stopped after" << written << "of" << expected << "bytes";
        return Outcome::failed;
    }
    // flush only hands Qt's buffer to the system; fsync waits for the disk, so the final name is
    // not given to data still unwritten.
    if (!output.flush() || ::fsync(output.handle()) != 0) {
        qCInfo(lcCopy) << "cannot write" << output.fileName() << output.errorString();
        return Outcome::failed;
    }
    // A read-only source would otherwise give a copy its owner cannot change; the owner's read and
    // write rights are added to the source's own.
    output.setPermissions(sourceInfo.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Set after the last write, which would change the time again, and before close, since
    // setFileTime needs an open file.
    output.setFileTime(sourceInfo.lastModified(), QFileDevice::FileModificationTime);
    output.close();

    if (!renameWithoutReplacing(output.fileName(), target)) {
        // Someone else's file took the name meanwhile; it stays as it is.
        const bool taken = QFileInfo::exists(target);
        qCInfo(lcCopy) << "cannot move the copy of" << source << "to" << target << (taken ? "(name taken)" : "");
        return taken ? Outcome::skipped : Outcome::failed;
    }
    output.setAutoRemove(false);
    return Outcome::copied;
}

CopyResult FileCopyService::copyFiles(const QList<QUrl> &files, const QString &destination,
                                      const Progress &progress)
{
    CopyResult result;
    const QDir folder(destination);
    for (const QUrl &url : files) {
        const QString source = url.toLocalFile();
        // Only the name is kept, so two sources of the same name from different folders meet at
        // one target: once the first is copied, the second counts as skipped.
        const QString name = QFileInfo(source).fileName();
        if (!url.isLocalFile() || name.isEmpty()) {
            ++result.failed;
            continue;
        }
        switch (copyFile(source, folder.filePath(name), progress)) {
        case Outcome::copied: ++result.copied; break;
        case Outcome::skipped: ++result.skipped; break;
        case Outcome::failed: ++result.failed; break;
        }
    }
    qCInfo(lcCopy) << "copied" << result.copied << "skipped" << result.skipped << "failed" << result.failed
                   << "into" << destination;
    return result;
}

QFuture<CopyResult> FileCopyService::copyFilesInBackground(const QList<QUrl> &files, const QString &destination)
{
    // The lambda holds its own copies of both arguments, as the caller's may be gone before the
    // pool runs it.
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [files, destination] { return copyFiles(files, destination); });
}
