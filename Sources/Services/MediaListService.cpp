#include "MediaListService.h"

#include "RepairedName.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QUrl urlOfLocation(const QString &location)
{
    if (location.startsWith(QLatin1String("file://"))) {
        const QUrl url(location);
        if (url.isValid())
            return url;
    }
    return QUrl::fromLocalFile(QFileInfo(location).absoluteFilePath());
}

// A rear-channel file whose front file (the same name with "_F_", the same extension) is missing
// plays as a one-channel recording of its own.
bool isRearAlone(const QUrl &url)
{
    const QFileInfo rear(url.toLocalFile());
    const QString name = rear.fileName();
    if (!name.contains(QLatin1String("_R_")))
        return false;
    const QString front = rear.dir().filePath(QString(name).replace(QLatin1String("_R_"), QLatin1String("_F_")));
    // A repaired rear pairs with its front's original when the front needed no repair.
    const QString original = originalOfRepairedCopy(front);
    return !QFileInfo::exists(front) && (original.isEmpty() || !QFileInfo::exists(original));
}

// Dated recordings in ascending order, then those without a date.
bool sortsBefore(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() && !b.isValid();
    return a < b;
}

}  // namespace

void MediaListService::add(const QString &location)
{
    QStringList folderTrail;
    const QUrl url = urlOfLocation(location);
    walk(QFileInfo(url.toLocalFile()), url, folderTrail);
}

// The entries come with what the folder listing learnt of them, so a card of thousands of
// recordings is not asked about each one again.
void MediaListService::walk(const QFileInfo &info, const QUrl &url, QStringList &folderTrail)
{
    if (info.exists()) {
        if (info.isDir() && info.isReadable()) {
            // A folder that is its own ancestor (a link back up the tree) would never end.
            const QString canonical = info.canonicalFilePath();
            if (!folderTrail.contains(canonical)) {
                folderTrail.append(canonical);
                const QFileInfoList entries = QDir(info.filePath()).entryInfoList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
                for (const QFileInfo &entry : entries)
                    walk(entry, QUrl::fromLocalFile(entry.filePath()), folderTrail);
                folderTrail.removeLast();
            }
        } else {
            const QString name = url.fileName();
            // FAT cards usually spell extensions in capitals.
            if (name.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive)
                || name.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
                takeIn(url);
        }
    }
    notifyHasList();
}

void MediaListService::takeIn(const QUrl &url)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    if (_pathes.contains(key))
        return;
    // Rear-channel files are reached through their front file, unless it is missing.
    if (key.contains(QLatin1String("_R_")) && !isRearAlone(url))
        return;
    _pathes.insert(key);
    _pathOrder.append(url);
    if (_type != MediaType::all && mediaTypeOfFileName(url.fileName()) != _type)
        return;
    insertSorted(Media(url));
    if (_delegate)
        _delegate->didChangeList();
}

// A rebuild goes by the mode's word alone, not by the first word the name contains.
bool MediaListService::matchesType(const QUrl &url) const
{
    if (_type == MediaType::all)
        return true;
    return url.fileName().contains(mediaTypeWord(_type));
}

void MediaListService::insertSorted(Media media)
{
    const QDateTime date = media.date();
    // After every recording it does not sort before, so equal dates keep the order found.
    const auto at = std::upper_bound(_mediaList.begin(), _mediaList.end(), date,
                                     [](const QDateTime &d, const Media &m) { return sortsBefore(d, m.date()); });
    _mediaList.insert(at, std::move(media));
}

void MediaListService::setType(MediaType type)
{
    if (type == _type)
        return;
    _type = type;
    QVector<Media> rebuilt;
    for (const QUrl &url : std::as_const(_pathOrder)) {
        if (matchesType(url))
            rebuilt.append(Media(url));
    }
    std::stable_sort(rebuilt.begin(), rebuilt.end(),
                     [](const Media &a, const Media &b) { return sortsBefore(a.date(), b.date()); });
    _mediaList = rebuilt;
    if (_delegate)
        _delegate->didChangeList();
}

void MediaListService::notifyHasList()
{
    if (_delegate)
        _delegate->didUpdateWithHasList(!_pathes.isEmpty());
}
