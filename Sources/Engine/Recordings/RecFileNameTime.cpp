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

// Cameras that ignore summer time write the wall times the clocks skip when it begins (02:30 on
// that night); such a time is read with the UTC offset of the last wall time before it.
QDateTime beforeTheSkip(const QDate &date, const QTime &time)
{
    const QDateTime wall(date, time, Qt::UTC);
    // A skip lasts an hour or less, a whole day at most.
    for (int hoursBack = 1; hoursBack <= 48; ++hoursBack) {
        const QDateTime earlierWall = wall.addSecs(-3600 * hoursBack);
        const QDateTime earlier(earlierWall.date(), earlierWall.time(), Qt::LocalTime);
        if (earlier.isValid()) {
            const qint64 offsetMSecs = qint64(earlier.offsetFromUtc()) * 1000;
            return QDateTime::fromMSecsSinceEpoch(wall.toMSecsSinceEpoch() - offsetMSecs, Qt::LocalTime);
        }
    }
    return {};
}

}  // namespace

namespace {

// The date and time the first 22 characters of text give, or false.
bool readWallTime(QStringView text, RecFileHourStyle style, QDate &date, QTime &time)
{
    if (text.size() < kRecFileTimeLength)
        return false;
    // Separators of "yyyy-MM-dd-HHh-mmm-sss" by position.
    static constexpr struct { int at; char c; } separators[] = {
        {4, '-'}, {7, '-'}, {10, '-'}, {13, 'h'}, {14, '-'}, {17, 'm'}, {18, '-'}, {21, 's'}};
    for (const auto &s : separators) {
        if (text[s.at] != QLatin1Char(s.c))
            return false;
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 15, 2);
    const int second = digitsAt(text, 19, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    const int maxHour = style == RecFileHourStyle::oneToTwentyFour ? 24 : 23;
    if (hour > maxHour)
        return false;
    if (hour == 24)
        hour = 0;
    date = QDate(year, month, day);
    time = QTime(hour, minute, second);
    return date.isValid() && time.isValid();
}

}  // namespace

QDateTime recFileStartTime(QStringView text, RecFileHourStyle style)
{
    QDate date;
    QTime time;
    if (!readWallTime(text, style, date, time))
        return {};
    const QDateTime local(date, time, Qt::LocalTime);
    return local.isValid() ? local : beforeTheSkip(date, time);
}

qint64 recFileWallTime(QStringView text, RecFileHourStyle style)
{
    QDate date;
    QTime time;
    if (!readWallTime(text, style, date, time))
        return kNoWallTime;
    return (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * qint64(86400000) + time.msecsSinceStartOfDay();
}
