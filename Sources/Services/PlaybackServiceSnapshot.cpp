#include "PlaybackService.h"

#include "PictureColour.h"

#include <QImage>
#include <QSaveFile>

#include <cmath>

QString PlaybackService::snapShotFileName()
{
    const RecFileUnitPtr unit = currentFileUnit();
    if (!unit)
        return {};
    const QDateTime recTime = unit->recTime();
    double frontTime = 0;
    if (!recTime.isValid() || !_playbackManager.readCurrentVideo(0, [&](const _DEC_INFO &front) { frontTime = front.dpts; }))
        return {};
    // Whole milliseconds, so a frame stamped 12.345 s reads 345 whatever its binary rounding.
    const QDateTime shown = recTime.addMSecs(std::llround(frontTime * 1000));
    return shown.toLocalTime().toString(QStringLiteral("'snapshot_'yyyyMMddHHmmsszzz'.jpg'"));
}

void PlaybackService::snapShotWithPath(const QUrl &url)
{
    const RecFileUnitPtr unit = currentFileUnit();
    if (!unit)
        return;
    for (int32_t channel = 0; channel < unit->channelCount(); ++channel)
        saveSnapshot(channel, url);
}

bool PlaybackService::saveSnapshot(int32_t channel, const QUrl &url)
{
    if (channel < 0)
        return false;
    // Converted to RGB once, now, with the picture adjustment the views show, while its queue is
    // held: once the play thread has shown the record it goes back to the decoder, and a stop on
    // another thread may free it.
    QImage picture;
    _playbackManager.readCurrentVideo(channel, [&](const _DEC_INFO &head) {
        const std::vector<uint8_t> rgb = pictureToRgb24(head, pictureAdjust::brightness, pictureAdjust::contrast);
        if (!rgb.empty())
            picture = QImage(rgb.data(), head.nWidth, head.nHeight, head.nWidth * 3, QImage::Format_RGB888).copy();
    });
    if (picture.isNull())
        return false;

    // One extension comes off the last name; a leading dot starts a hidden name, not an extension.
    QString path = url.toLocalFile();
    const int nameAt = path.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > nameAt)
        path.truncate(dot);
    path += channel == 0 ? QStringLiteral(".front.jpg") : QStringLiteral(".rear.jpg");
    // Written whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "JPG", 100)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
