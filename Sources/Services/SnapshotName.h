#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// A snapshot is saved under a name the user chooses, one JPEG per channel: NAME.front.jpg and
// NAME.rear.jpg. Whatever extension the user typed is not part of NAME, and typing one of the
// two file names again ("trip.front.jpg") means the same NAME.

// The chosen path without the extension the user typed.
QString snapshotStem(const QString &chosenPath);

// The location to hand to PlaybackService::snapShotWithPath, which drops one extension and adds
// the channel's own.
QUrl snapshotLocation(const QString &chosenPath);

// The files a snapshot of channelCount channels writes for the chosen path.
QStringList snapshotFiles(const QString &chosenPath, int channelCount);

// The side-by-side picture of both channels for a NAME: NAME.both.jpg, and for n > 1, when that
// is taken, NAME.both-n.jpg.
QString sideBySideSnapshotFile(const QString &stem, int n);
