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
    , _urlString(url.toString(QUrl::FullyEncoded))
    , _wall(kNoWallTime)
{
    const RecFileUnitPtr unit = sharedRecFileManager().ParserFileName(urlString());
    _channels = unit ? unit->channelCount() : 1;
    if (unit && _channels > 1)
        _rearPath = unit->subfilePath();

    const QFileInfo info(_url.toLocalFile());
    if (info.exists()) {
        _bytes = info.size();
        _modified = info.lastModified().toMSecsSinceEpoch();
    }
    const QString name = _url.fileName();
    const int underscore = name.indexOf(QLatin1Char('_'));
    // A name of three or more pieces whose first is the time.
    if (underscore == kRecFileTimeLength && name.indexOf(QLatin1Char('_'), underscore + 1) > 0) {
        const QStringView time = QStringView(name).left(kRecFileTimeLength);
        _date = recFileStartTime(time, RecFileHourStyle::zeroToTwentyThree);
        if (_date.isValid())
            _wall = recFileWallTime(time, RecFileHourStyle::zeroToTwentyThree);
    }
    if (!_date.isValid() && info.exists()) {
        // Not every Linux file system records a creation time; the last change stands in.
        _date = info.birthTime();
        if (!_date.isValid())
            _date = info.lastModified();
    }
    if (!_date.isValid())
        return;
    if (_wall == kNoWallTime)
        _wall = QDateTime(_date.date(), _date.time(), Qt::UTC).toMSecsSinceEpoch();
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
    return _bytes < 0 ? QString() : sizeText(_bytes);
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
