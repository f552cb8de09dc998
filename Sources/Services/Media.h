#pragma once

#include "MP4Damage.h"
#include "MediaType.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

// One entry of the recordings list: a front (or only) channel file with its mode and channel
// count, and the texts the table shows. Everything it tells but the damage is read when it is
// made (the name, one look at the file and one for its rear partner), so a list of thousands is
// made off the window's thread and then asks no file again.
class Media
{
public:
    // Reads the mode from the name and the channel count from the recording manager.
    explicit Media(const QUrl &url);

    std::optional<MediaType> type() const { return _type; }
    QUrl url() const { return _url; }
    int64_t channels() const { return _channels; }

    // The URL's fully encoded text: the recording's key in the list and the table.
    QString urlString() const { return _urlString; }
    // The start time from the file name, else the file's creation date, else invalid (none).
    QDateTime date() const { return _date; }
    // The wall-clock time of date as the name (or the file's date) reads it, counted as if it
    // were UTC (recFileWallTime); kNoWallTime when there is no date. The list is sorted by it.
    qint64 wallTime() const { return _wall; }
    // The front file's size and last change as found, -1 when it could not be read.
    qint64 bytes() const { return _bytes; }
    qint64 modified() const { return _modified; }
    // The localised label of type; a null QString when there is no type or it is all.
    QString mode() const;
    // Null when there is no date.
    QString dateString() const;
    QString timeString() const;
    // Null when the file's size cannot be read.
    QString sizeString() const;

    // The rear channel's file, empty for a recording without one.
    QString rearPath() const { return _rearPath; }
    // What is wrong with the front and the rear file, read from their boxes when first asked
    // (the table learns it off the window's thread, RecordingFacts).
    const MP4Damage &frontDamage() const;
    const MP4Damage &rearDamage() const;
    bool isDamaged() const { return frontDamage().damaged() || rearDamage().damaged(); }

    // The size text for a size in bytes, as sizeString shows it.
    static QString sizeText(int64_t bytes);

private:
    std::optional<MediaType> _type;
    QUrl _url;
    QString _urlString;
    int64_t _channels = 1;
    QDateTime _date;
    qint64 _wall;
    qint64 _bytes = -1;
    qint64 _modified = -1;
    QString _rearPath;
    mutable std::optional<MP4Damage> _frontDamage;
    mutable std::optional<MP4Damage> _rearDamage;
};
