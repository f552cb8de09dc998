#pragma once

#include "MP4Damage.h"
#include "MediaType.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

// One entry of the recordings list: a front (or only) channel file with its mode and channel
// count, and the texts the table shows.
class Media
{
public:
    // Reads the mode from the name and the channel count from the recording manager.
    explicit Media(const QUrl &url);

    std::optional<MediaType> type() const { return _type; }
    QUrl url() const { return _url; }
    int64_t channels() const { return _channels; }

    QString urlString() const;
    // The start time from the file name, else the file's creation date, else invalid (none).
    QDateTime date() const;
    // The localised label of type; a null QString when there is no type or it is all.
    QString mode() const;
    // Null when there is no date.
    QString dateString() const;
    QString timeString() const;
    // Null when the file's size cannot be read.
    QString sizeString() const;

    // The rear channel's file, empty for a recording without one.
    QString rearPath() const { return _rearPath; }
    // What is wrong with the front and the rear file, read from their boxes when first asked.
    const MP4Damage &frontDamage() const;
    const MP4Damage &rearDamage() const;
    bool isDamaged() const { return frontDamage().damaged() || rearDamage().damaged(); }

    // The size text for a size in bytes, as sizeString shows it.
    static QString sizeText(int64_t bytes);

private:
    std::optional<MediaType> _type;
    QUrl _url;
    int64_t _channels = 1;
    // The date is read once, when first asked: sorting asks for it many times.
    mutable std::optional<QDateTime> _date;
    QString _rearPath;
    mutable std::optional<MP4Damage> _frontDamage;
    mutable std::optional<MP4Damage> _rearDamage;
};
