/*
 * Copies, formats and compares one telemetry sample. Numbers are plain fields used directly, while
 * the three texts go through accessors that take the sample's lock for one read or write at a
 * time. Position and speed texts pass their numbers through wholePart, so a value no integer can
 * hold still gives a defined result.
 */
#include "UserData.h"

#include "SpeedUnits.h"

#include <cmath>
#include <limits>

namespace {

// The whole part of a number read from a damaged sentence may lie beyond any integer, or not be a
// number at all; it is held at the ends of the range, and 0 stands for no number.
qint64 wholePart(double value)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // 2^63 itself, the first double past the largest qint64.
    constexpr double beyond = 9223372036854775808.0;
    if (value >= beyond)
        return std::numeric_limits<qint64>::max();
    // Strict, unlike the upper test, because -2^63 itself fits a qint64.
    if (value < -beyond)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// Each part is cut, not rounded: 37.5664 leaves 0.5664 x 60 = 33.984 minutes, then 0.984 x 60 =
// 59.04 seconds, shown as 37, 33 and 59.
QString degreesMinutesSeconds(const QString &direction, double value)
{
    const double degrees = std::trunc(value);
    const double minutes = (value - degrees) * 60.0;
    const double seconds = (minutes - std::trunc(minutes)) * 60.0;
    return QStringLiteral("%1 %2\u00BA %3' %4''")
        .arg(direction)
        .arg(wholePart(degrees))
        .arg(wholePart(minutes), 2, 10, QLatin1Char('0'))
        .arg(wholePart(seconds), 2, 10, QLatin1Char('0'));
}

}  // namespace

// Written out because a std::mutex cannot be copied; the new sample gets a lock of its own.
UserData::UserData(const UserData &other)
{
    *this = other;
}

UserData &UserData::operator=(const UserData &other)
{
    if (this == &other)
        return *this;
    gsensorX = other.gsensorX;
    gsensorY = other.gsensorY;
    gsensorZ = other.gsensorZ;
    gpsLatitude = other.gpsLatitude;
    gpsLongitude = other.gpsLongitude;
    gpsSpeed = other.gpsSpeed;
    gpsAltitude = other.gpsAltitude;
    gpsDateTime = other.gpsDateTime;
    // The other sample's texts are fetched before this lock is taken. Holding both locks at once
    // could deadlock two threads that assign a pair of samples to each other.
    const QString valid = other.gpsValid();
    const QString latDir = other.gpsLatDir();
    const QString lonDir = other.gpsLonDir();
    std::lock_guard guard(_lock);
    _gpsValid = valid;
    _gpsLatDir = latDir;
    _gpsLonDir = lonDir;
    return *this;
}

QString UserData::gpsValid() const
{
    std::lock_guard guard(_lock);
    return _gpsValid;
}

void UserData::setGpsValid(const QString &value)
{
    std::lock_guard guard(_lock);
    _gpsValid = value;
}

QString UserData::gpsLatDir() const
{
    std::lock_guard guard(_lock);
    return _gpsLatDir;
}

void UserData::setGpsLatDir(const QString &value)
{
    std::lock_guard guard(_lock);
    _gpsLatDir = value;
}

QString UserData::gpsLonDir() const
{
    std::lock_guard guard(_lock);
    return _gpsLonDir;
}

void UserData::setGpsLonDir(const QString &value)
{
    std::lock_guard guard(_lock);
    _gpsLonDir = value;
}

QString UserData::getGsenX() const
{
    return QString::asprintf("%1.3f", gsensorX);
}

QString UserData::getGsenY() const
{
    return QString::asprintf("%1.3f", gsensorY);
}

QString UserData::getGsenZ() const
{
    return QString::asprintf("%1.3f", gsensorZ);
}

QString UserData::getLatitude() const
{
    return degreesMinutesSeconds(gpsLatDir(), gpsLatitude);
}

QString UserData::getLongitude() const
{
    return degreesMinutesSeconds(gpsLonDir(), gpsLongitude);
}

double UserData::getGpsLat() const
{
    // Only an exact "S" negates; an empty or different text leaves the latitude positive.
    return gpsLatDir() == QLatin1String("S") ? -gpsLatitude : gpsLatitude;
}

double UserData::getGpsLon() const
{
    return gpsLonDir() == QLatin1String("W") ? -gpsLongitude : gpsLongitude;
}

QString UserData::getSpeed(int unit) const
{
    // The product is cut, so 59.9 shows as 59.
    const double factor = unit == 1 ? kKnotsToMilesPerHour : kKnotsToKilometresPerHour;
    return QString::number(wholePart(gpsSpeed * factor));
}

int UserData::compareWithGpsData(const UserData *other) const
{
    if (!other)
        return -1;
    // Doubles are compared exactly. A NaN equals nothing, so a sample holding one differs even
    // from itself.
    const bool same = gpsValid() == other->gpsValid() && gpsLatitude == other->gpsLatitude
        && gpsLongitude == other->gpsLongitude && gpsLatDir() == other->gpsLatDir()
        && gpsLonDir() == other->gpsLonDir() && gpsSpeed == other->gpsSpeed;
    return same ? 0 : 1;
}
