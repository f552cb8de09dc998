#include "MediaListService.h"

#include "RecFileNameTime.h"
#include "RepairedName.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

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

// Dated recordings by wall-clock time, then those without a date.
qint64 sortKey(const Media &media)
{
    return media.wallTime() == kNoWallTime ? std::numeric_limits<qint64>::max() : media.wallTime();
}

bool sortsBefore(const Media &a, const Media &b)
{
    return sortKey(a) < sortKey(b);
}

// The entries come with what the folder listing learnt of them, so a card of thousands of
// recordings is not asked about each one again.
void walk(const QFileInfo &info, const QUrl &url, QStringList &folderTrail, const std::function<void(Media &&)> &take,
          const std::atomic<bool> *stop)
{
    if (stop && stop->load())
        return;
    if (!info.exists())
        return;
    if (info.isDir() && info.isReadable()) {
        // A folder that is its own ancestor (a link back up the tree) would never end.
        const QString canonical = info.canonicalFilePath();
        if (folderTrail.contains(canonical))
            return;
        folderTrail.append(canonical);
        const QFileInfoList entries = QDir(info.filePath()).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries)
            walk(entry, QUrl::fromLocalFile(entry.filePath()), folderTrail, take, stop);
        folderTrail.removeLast();
        return;
    }
    const QString name = url.fileName();
    // FAT cards usually spell extensions in capitals.
    if (!name.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive) && !name.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        return;
    // Rear-channel files are reached through their front file, unless it is missing.
    if (url.toString(QUrl::FullyEncoded).contains(QLatin1String("_R_")) && !isRearAlone(url))
        return;
    take(Media(url));
}

}  // namespace

void MediaListService::add(const QString &location)
{
    QVector<Media> found;
    findRecordings(location, [&](Media &&media) { found.append(std::move(media)); });
    takeIn(std::move(found));
}

void MediaListService::findRecordings(const QString &location, const std::function<void(Media &&)> &take,
                                      const std::atomic<bool> *stop)
{
    QStringList folderTrail;
    const QUrl url = urlOfLocation(location);
    walk(QFileInfo(url.toLocalFile()), url, folderTrail, take, stop);
}

void MediaListService::takeIn(QVector<Media> found)
{
    QVector<Media> shown;
    for (Media &media : found) {
        const QString key = media.urlString();
        if (_pathes.contains(key))
            continue;
        _pathes.insert(key);
        if (_type == MediaType::all || media.type() == _type)
            shown.append(media);
        _found.append(std::move(media));
    }
    if (!shown.isEmpty()) {
        // Sorted apart and merged in: equal times keep the order found, the listed ones first.
        const auto inOrder = [this](const Media &a, const Media &b) { return before(a, b); };
        std::stable_sort(shown.begin(), shown.end(), sortsBefore);
        if (_order)
            std::stable_sort(shown.begin(), shown.end(), inOrder);
        const int listed = _mediaList.size();
        _mediaList.append(shown);
        std::inplace_merge(_mediaList.begin(), _mediaList.begin() + listed, _mediaList.end(), inOrder);
        if (_delegate)
            _delegate->didChangeList();
    }
    notifyHasList();
}

// A rebuild goes by the mode's word alone, not by the first word the name contains.
bool MediaListService::matchesType(const QUrl &url) const
{
    if (_type == MediaType::all)
        return true;
    return url.fileName().contains(mediaTypeWord(_type));
}

bool MediaListService::before(const Media &a, const Media &b) const
{
    return _order ? _order(a, b) : sortsBefore(a, b);
}

void MediaListService::setType(MediaType type)
{
    if (type == _type)
        return;
    _type = type;
    rebuild();
}

void MediaListService::setOrder(Order before)
{
    if (!before && !_order)
        return;
    _order = std::move(before);
    rebuild();
}

void MediaListService::rebuild()
{
    QVector<Media> rebuilt;
    for (const Media &media : std::as_const(_found)) {
        if (matchesType(media.url()))
            rebuilt.append(media);
    }
    std::stable_sort(rebuilt.begin(), rebuilt.end(), sortsBefore);
    if (_order)
        std::stable_sort(rebuilt.begin(), rebuilt.end(), _order);
    _mediaList = rebuilt;
    if (_delegate)
        _delegate->didChangeList();
}

void MediaListService::notifyHasList()
{
    if (_delegate)
        _delegate->didUpdateWithHasList(!_pathes.isEmpty());
}
