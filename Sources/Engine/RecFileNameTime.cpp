/*
 * Turns the fixed-width time at the start of a recording's name into a local QDateTime. Separators
 * are checked by position first, then the digit fields, then the calendar, and a failure at any
 * step gives an invalid QDateTime. Text after the time is ignored.
 */
#include "RecFileNameTime.h"

namespace {

// The value of the digits at [at, at + count), or -1 if any of them is not an ASCII digit.
int digitsAt(QStringView text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

}  // namespace

QDateTime recFileStartTime(QStringView text, RecFileHourStyle style)
{
    if (text.size() < kRecFileTimeLength)
        return {};
    // Separators of "yyyy-MM-dd-HHh-mmm-sss" by position.
    static constexpr struct { int at; char c; } separators[] = {
        {4, '-'}, {7, '-'}, {10, '-'}, {13, 'h'}, {14, '-'}, {17, 'm'}, {18, '-'}, {21, 's'}};
    for (const auto &s : separators) {
        if (text[s.at] != QLatin1Char(s.c))
            return {};
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 15, 2);
    const int second = digitsAt(text, 19, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    const int maxHour = style == RecFileHourStyle::oneToTwentyFour ? 24 : 23;
    if (hour > maxHour)
        return {};
    // Hour 24 becomes 0 on the same date: 2024-03-05-24h-10m-00s reads as 00:10 on 5 March.
    if (hour == 24)
        hour = 0;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Catches fields that are digits but no real time, such as 30 February or minute 75.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}
