#include "PlaybackService.h"

#include "NewFilePermissions.h"
#include "PictureColour.h"
#include "RenameWithoutReplacing.h"
#include "SnapshotName.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The location without its last extension; a leading dot starts a hidden name, not an extension.
QString stemOf(const QUrl &url)
{
    QString path = url.toLocalFile();
    const int nameAt = path.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > nameAt)
        path.truncate(dot);
    return path;
}

constexpr int kSideBySideNameTries = 100;

}  // namespace

QString PlaybackService::snapShotFileName()
{
    // In a trip, the time within the recording of the front picture, from that recording's
    // start: the picture's time on the play clock says which recording it is of.
    double frontTime = 0;
    if (!_playbackManager.readCurrentVideo(0, [&](const _DEC_INFO &front) { frontTime = front.dpts; }))
        return {};
    const int part = _playbackManager.partAt(frontTime);
    const RecFileUnitPtr unit = _playbackManager.partUnit(part);
    const std::vector<double> starts = _playbackManager.partStarts();
    if (!unit || !unit->recTime().isValid())
        return {};
    const QDateTime recTime = unit->recTime();
    if (part >= 0 && part < int(starts.size()))
        frontTime -= starts[part];
    // Whole milliseconds, so a frame stamped 12.345 s reads 345 whatever its binary rounding.
    const QDateTime shown = recTime.addMSecs(std::llround(frontTime * 1000));
    return shown.toLocalTime().toString(QStringLiteral("'snapshot_'yyyyMMddHHmmsszzz'.jpg'"));
}

QStringList PlaybackService::snapShotWithPath(const QUrl &url)
{
    QStringList written;
    const RecFileUnitPtr unit = playingFileUnit();
    if (!unit)
        return written;
    for (int32_t channel = 0; channel < unit->channelCount(); ++channel) {
        if (saveSnapshot(channel, url))
            written << snapshotPath(channel, url);
    }
    return written;
}

QString PlaybackService::snapshotPath(int32_t channel, const QUrl &url)
{
    return stemOf(url) + (channel == 0 ? QStringLiteral(".front.jpg") : QStringLiteral(".rear.jpg"));
}

QImage PlaybackService::snapshotPicture(int32_t channel)
{
    // Converted to RGB once, now, with the picture adjustment the views show, while its queue is
    // held: once the play thread has shown the record it goes back to the decoder, and a stop on
    // another thread may free it.
    QImage picture;
    if (channel < 0)
        return picture;
    _playbackManager.readCurrentVideo(channel, [&](const _DEC_INFO &head) {
        const std::vector<uint8_t> rgb = pictureToRgb24(head, pictureAdjust::brightness, pictureAdjust::contrast);
        if (!rgb.empty())
            picture = QImage(rgb.data(), head.nWidth, head.nHeight, head.nWidth * 3, QImage::Format_RGB888).copy();
    });
    return picture;
}

bool PlaybackService::saveSnapshot(int32_t channel, const QUrl &url)
{
    const QImage picture = snapshotPicture(channel);
    if (picture.isNull())
        return false;
    // Written whole or not at all.
    QSaveFile file(snapshotPath(channel, url));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "JPG", 100)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString PlaybackService::saveSideBySideSnapshot(const QUrl &url)
{
    const QImage front = snapshotPicture(0);
    const QImage rear = snapshotPicture(1);
    if (front.isNull() || rear.isNull())
        return {};
    const QImage both = sideBySide(front, rear);

    // Written whole into a hidden file of its own beside the target, then given the first free
    // name: an earlier snapshot of the same name is never replaced.
    const QString stem = stemOf(url);
    const QFileInfo stemInfo(stem);
    QTemporaryFile file(stemInfo.dir().filePath(QStringLiteral(".%1.both.XXXXXX.part").arg(stemInfo.fileName())));
    if (!file.open() || !both.save(&file, "JPG", 100) || !file.flush() || ::fsync(file.handle()) != 0)
        return {};
    // A temporary file is the owner's alone; a snapshot is readable as any new file is.
    file.setPermissions(newFilePermissions());
    for (int n = 1; n <= kSideBySideNameTries; ++n) {
        const QString target = sideBySideSnapshotFile(stem, n);
        if (renameWithoutReplacing(file.fileName(), target)) {
            file.setAutoRemove(false);
            return target;
        }
    }
    return {};
}

QImage PlaybackService::sideBySide(const QImage &front, const QImage &rear)
{
    // The rear keeps its proportions at the front's height.
    const QImage scaledRear = rear.height() == front.height()
                                  ? rear
                                  : rear.scaledToHeight(front.height(), Qt::SmoothTransformation);
    QImage both(front.width() + scaledRear.width(), front.height(), QImage::Format_RGB888);
    QPainter painter(&both);
    painter.drawImage(0, 0, front);
    painter.drawImage(front.width(), 0, scaledRear);
    return both;
}
