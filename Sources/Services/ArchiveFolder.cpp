/*
 * Settles where the archive lies and how paths inside it are named. The folder comes from the
 * preferences or the user's videos folder; the other functions only build strings and create
 * nothing on disk.
 */
#include "ArchiveFolder.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace archive {

QString defaultFolder()
{
    // setDefaultFolder must write under the same two names and key, or the choice is not found
    // here. An empty value counts as no choice.
    const QString chosen = QSettings(QStringLiteral("Tandem"), QStringLiteral("Tandem")).value(QLatin1String(kFolderKey)).toString();
    if (!chosen.isEmpty())
        return chosen;
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty())
        videos = QDir::homePath();
    return QDir(videos).filePath(QStringLiteral("Tandem archive"));
}

void setDefaultFolder(const QString &folder)
{
    QSettings(QStringLiteral("Tandem"), QStringLiteral("Tandem")).setValue(QLatin1String(kFolderKey), folder);
}

QString indexFile(const QString &root)
{
    return QDir(root).filePath(QStringLiteral(".tandem-index.sqlite"));
}

QString datedFolder(const QDateTime &start)
{
    // An invalid time formats to an empty string, which would file the recording in the archive's
    // root.
    if (!start.isValid())
        return QStringLiteral("undated");
    return start.toString(QStringLiteral("yyyy/MM/dd"));
}

QString relativePath(const QString &root, const QString &absolutePath)
{
    return QDir(root).relativeFilePath(absolutePath);
}

}  // namespace archive
