/*
 * Gathers an export's files under temporary names in the destination, then renames them all in one
 * step. Writers fill the paths that stage returns, and publish must wait until they have finished,
 * since it syncs the contents before moving them. Both work on _entries, whose order is the order
 * of the moves; a file not yet moved is removed along with its entry.
 */
#include "StagedFiles.h"

#include "RenameWithoutReplacing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool makeDurable(const QString &path)
{
    // Opening read-only lets the same call sync a directory, which cannot be opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

StagedFiles::StagedFiles(const QString &directory)
    : _directory(directory)
{
}

StagedFiles::~StagedFiles() = default;

QString StagedFiles::stage(const QString &name, QString *error)
{
    const QString finalPath = QDir(_directory).filePath(name);
    // The temporary file sits in the destination directory itself, so the later rename stays
    // within one file system.
    auto file = std::make_unique<QTemporaryFile>(QDir(_directory).filePath(QStringLiteral(".%1.XXXXXX.part").arg(name)));
    if (!file->open()) {
        *error = QStringLiteral("cannot write in %1: %2").arg(_directory, file->errorString());
        return {};
    }
    // Kept by name: the writers open it themselves; the object removes it unless published.
    file->close();
    // Temporary files are created for their owner alone, and the rename keeps the mode.
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QString path = file->fileName();
    _entries.push_back({finalPath, std::move(file)});
    return path;
}

bool StagedFiles::publish(QString *error)
{
    // Syncing everything before the first rename means a failure here leaves no final name to
    // undo.
    for (const Entry &entry : _entries) {
        if (!makeDurable(entry.file->fileName())) {
            *error = QStringLiteral("cannot write %1 to the disk").arg(QFileInfo(entry.finalPath).fileName());
            return false;
        }
    }
    size_t moved = 0;
    for (; moved < _entries.size(); ++moved) {
        Entry &entry = _entries[moved];
        if (!renameWithoutReplacing(entry.file->fileName(), entry.finalPath))
            break;
        entry.file->setAutoRemove(false);
    }
    if (moved == _entries.size()) {
        makeDurable(_directory);
        return true;
    }
    const QString name = QFileInfo(_entries[moved].finalPath).fileName();
    *error = QFileInfo::exists(_entries[moved].finalPath)
        ? QStringLiteral("%1 already exists in %2; nothing was written").arg(name, _directory)
        : QStringLiteral("cannot move %1 into place in %2").arg(name, _directory);
    // Files already moved no longer remove themselves, so they are deleted here by their final
    // names.
    for (size_t i = 0; i < moved; ++i)
        QFile::remove(_entries[i].finalPath);
    return false;
}

QStringList StagedFiles::finalPaths() const
{
    QStringList paths;
    for (const Entry &entry : _entries)
        paths.append(entry.finalPath);
    return paths;
}
