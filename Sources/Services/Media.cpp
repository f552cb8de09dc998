#include "Media.h"

#include "RecFileManager.h"
#include "RecFileNameTime.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// The list asks the catalogue only for channel counts; one manager serves the whole process.
RecFileManager &sharedRecFileManager()
{
    static RecFileManager manager;
    return manager;
}

}  // namespace

Media::Media(const QUrl &url)
    : _type(mediaTypeOfFileName(url.fileName()))
    , _url(url)
{
    const RecFileUnitPtr unit = sharedRecFileManager().ParserFileName(urlString());
    _channels = unit ? unit->channelCount() : 1;
    if (unit && _channels > 1)
        _rearPath = unit->subfilePath();
}

const MP4Damage &Media::frontDamage() const
{
    if (!_frontDamage)
        _frontDamage = _url.isLocalFile() ? MP4Damage::inspect(_url.toLocalFile()) : MP4Damage();
    return *_frontDamage;
}

const MP4Damage &Media::rearDamage() const
{
    if (!_rearDamage)
        _rearDamage = _rearPath.isEmpty() ? MP4Damage() : MP4Damage::inspect(_rearPath);
    return *_rearDamage;
}

QString Media::urlString() const
{
    return _url.toString(QUrl::FullyEncoded);
}

QDateTime Media::date() const
{
    if (_date)
        return *_date;
    const QStringList pieces = _url.fileName().split(QLatin1Char('_'));
    QDateTime date;
    if (pieces.size() > 2 && pieces.first().size() == kRecFileTimeLength)
        date = recFileStartTime(pieces.first(), RecFileHourStyle::zeroToTwentyThree);
    if (!date.isValid()) {
        const QFileInfo info(_url.toLocalFile());
        // Not every Linux file system records a creation time; the last change stands in.
        date = info.birthTime();
        if (!date.isValid())
            date = info.lastModified();
    }
    _date = date;
    return date;
}

QString Media::mode() const
{
    if (!_type || *_type == MediaType::all)
        return {};
    return QCoreApplication::translate("Media", mediaTypeLabelKey(*_type));
}

QString Media::dateString() const
{
    const QDateTime d = date();
    return d.isValid() ? d.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString Media::timeString() const
{
    const QDateTime d = date();
    return d.isValid() ? d.toLocalTime().toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString Media::sizeString() const
{
    const QFileInfo info(_url.toLocalFile());
    if (!info.exists())
        return {};
    return sizeText(info.size());
}

QString Media::sizeText(int64_t bytes)
{
    // The C library's "%.0f" rounds halves to even (1.5 KiB is 2Kb, 2.5 KiB is 2Kb); Qt's own
    // formatter rounds them up, so the text is made by snprintf.
    const double s = double(bytes);
    const char *format = "%.0fGb";
    double value = s / 1073741824;
    if (bytes < 1025) {
        format = "%.0fB";
        value = s;
    } else if (bytes < 1048577) {
        format = "%.0fKb";
        value = s / 1024;
    } else if (bytes < 1073741825) {
        format = "%.0fMb";
        value = s / 1048576;
    }
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}
