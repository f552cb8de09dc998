#pragma once

#include "Media.h"
#include "MediaListServiceDelegate.h"
#include "MediaType.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <atomic>
#include <functional>

class QFileInfo;

// The recordings list the window shows: every front-channel recording file found in the added
// folders, volumes and files (and every rear-channel one whose front file is missing), and of
// them those of the current mode sorted by the wall-clock times of their names.
// Main thread only, but for findRecordings, which any thread may run.
class MediaListService
{
public:
    MediaListService() = default;

    MediaListServiceDelegate *delegate() const { return _delegate; }
    // Not owned; the delegate must outlive the service or be reset first.
    void setDelegate(MediaListServiceDelegate *delegate) { _delegate = delegate; }

    // Takes a path or a "file://" URL text; folders are walked to any depth. Everything found
    // is taken in at once (takeIn).
    void add(const QString &location);

    // Walks a location (a path or a "file://" URL text) as add does and gives each recording
    // found to take, in the order found, until stop (when given) is set. Any thread.
    static void findRecordings(const QString &location, const std::function<void(Media &&)> &take,
                               const std::atomic<bool> *stop = nullptr);
    // Takes in recordings found (by findRecordings): those not listed yet join the list in their
    // places. The delegate hears didChangeList once when any of them is shown, then
    // didUpdateWithHasList.
    void takeIn(QVector<Media> found);

    MediaType type() const { return _type; }
    // A different mode rebuilds mediaList; the current one changes nothing.
    void setType(MediaType type);

    // Sorted by wall-clock time, oldest first; equal times keep the order found; recordings
    // without a date come after the dated ones. Or in another order (setOrder).
    const QVector<Media> &mediaList() const { return _mediaList; }

    // before(a, b) when a comes before b in the list; recordings it holds equal stay in time
    // order. Without one, time order. Rebuilds mediaList.
    using Order = std::function<bool(const Media &, const Media &)>;
    void setOrder(Order before);

private:
    bool matchesType(const QUrl &url) const;
    bool before(const Media &a, const Media &b) const;
    void rebuild();
    void notifyHasList();

    MediaListServiceDelegate *_delegate = nullptr;
    // Every recording file found so far, whatever its mode, in the order found.
    QSet<QString> _pathes;
    QVector<Media> _found;
    QVector<Media> _mediaList;
    MediaType _type = MediaType::all;
    Order _order;
};
