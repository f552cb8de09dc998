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

class QFileInfo;

// The recordings list the window shows: every front-channel recording file found in the added
// folders, volumes and files (and every rear-channel one whose front file is missing), and of
// them those of the current mode sorted by date.
// Main thread only.
class MediaListService
{
public:
    MediaListService() = default;

    MediaListServiceDelegate *delegate() const { return _delegate; }
    // Not owned; the delegate must outlive the service or be reset first.
    void setDelegate(MediaListServiceDelegate *delegate) { _delegate = delegate; }

    // Takes a path or a "file://" URL text; folders are walked to any depth.
    void add(const QString &location);

    MediaType type() const { return _type; }
    // A different mode rebuilds mediaList; the current one changes nothing.
    void setType(MediaType type);

    // Sorted by date, oldest first; recordings without a date come after the dated ones.
    const QVector<Media> &mediaList() const { return _mediaList; }

private:
    void walk(const QFileInfo &info, const QUrl &url, QStringList &folderTrail);
    void takeIn(const QUrl &url);
    bool matchesType(const QUrl &url) const;
    void insertSorted(Media media);
    void notifyHasList();

    MediaListServiceDelegate *_delegate = nullptr;
    // Every recording file found so far, whatever its mode, in the order found.
    QSet<QString> _pathes;
    QList<QUrl> _pathOrder;
    QVector<Media> _mediaList;
    MediaType _type = MediaType::all;
};
