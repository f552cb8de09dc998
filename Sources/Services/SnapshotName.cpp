/*
 * Works out snapshot file names from the chosen path as text, without looking at the disk. The
 * location and the file list both build on snapshotStem, so they agree on NAME.
 */
#include "SnapshotName.h"

#include <QFileInfo>

QString snapshotStem(const QString &chosenPath)
{
    // Without a slash lastIndexOf gives -1, so the name starts at 0.
    const int nameAt = chosenPath.lastIndexOf(QLatin1Char('/')) + 1;
    const QString name = chosenPath.mid(nameAt);
    for (const QLatin1String channelName : {QLatin1String(".front.jpg"), QLatin1String(".rear.jpg")}) {
        // The size test keeps a name that is just ".front.jpg" from becoming empty.
        if (name.size() > channelName.size() && name.endsWith(channelName, Qt::CaseInsensitive))
            return chosenPath.chopped(channelName.size());
    }
    // A leading dot starts a hidden name, not an extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return chosenPath;
    return chosenPath.left(nameAt + dot);
}

QUrl snapshotLocation(const QString &chosenPath)
{
    // The added extension is the one dropped later, so "trip.v2" keeps its ".v2".
    return QUrl::fromLocalFile(snapshotStem(chosenPath) + QLatin1String(".jpg"));
}

QStringList snapshotFiles(const QString &chosenPath, int channelCount)
{
    const QString stem = snapshotStem(chosenPath);
    QStringList files;
    for (int channel = 0; channel < channelCount; ++channel)
        files << stem + (channel == 0 ? QLatin1String(".front.jpg") : QLatin1String(".rear.jpg"));
    return files;
}

QString sideBySideSnapshotFile(const QString &stem, int n)
{
    return n <= 1 ? stem + QLatin1String(".both.jpg") : stem + QStringLiteral(".both-%1.jpg").arg(n);
}
