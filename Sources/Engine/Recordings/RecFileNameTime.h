#pragma once

#include <QDateTime>
#include <QStringView>

#include <limits>

// The 22-character start time that begins every recording file name,
// "yyyy-MM-dd-HH'h'-mm'm'-ss's'" (for example 2018-03-01-09h-05m-30s), read in local time; a time
// the clocks skip when summer time begins is read with the UTC offset in force before the change.
enum class RecFileHourStyle {
    zeroToTwentyThree,  // "HH": 00-23
    oneToTwentyFour,    // "kk": 01-24, where 24 is the midnight that starts the day; 00 is taken too
};

inline constexpr int kRecFileTimeLength = 22;
inline constexpr qint64 kNoWallTime = std::numeric_limits<qint64>::min();

// Reads exactly the first 22 characters of text; an invalid QDateTime when they are not a time.
QDateTime recFileStartTime(QStringView text, RecFileHourStyle style);

// The wall-clock time the name reads, as milliseconds counted as if it were UTC, or kNoWallTime.
// A camera's clock runs on through summer time's changes, so this orders a card's names the way
// the camera wrote them even where the zone skips or repeats an hour. Needs no time zone.
qint64 recFileWallTime(QStringView text, RecFileHourStyle style);
