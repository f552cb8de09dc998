#pragma once

#include <QDateTime>
#include <QStringView>

// The 22-character start time that begins every recording file name,
// "yyyy-MM-dd-HH'h'-mm'm'-ss's'" (for example 2018-03-01-09h-05m-30s), read in local time; a time
// the clocks skip when summer time begins is read with the UTC offset in force before the change.
enum class RecFileHourStyle {
    zeroToTwentyThree,  // "HH": 00-23
    oneToTwentyFour,    // "kk": 01-24, where 24 is the midnight that starts the day; 00 is taken too
};

inline constexpr int kRecFileTimeLength = 22;

// Reads exactly the first 22 characters of text; an invalid QDateTime when they are not a time.
QDateTime recFileStartTime(QStringView text, RecFileHourStyle style);
