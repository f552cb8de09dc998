#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>

// One telemetry sample: a G-sensor reading (the gsensor fields) or a GPS fix (the gps fields).
// Numbers are plain fields; the texts are read and written whole under a lock so a reader never
// sees half of a written value.
class UserData
{
public:
    UserData() = default;
    UserData(const UserData &other);
    UserData &operator=(const UserData &other);

    double gsensorX = 0;
    double gsensorY = 0;
    double gsensorZ = 0;

    // "A" valid fix, "V" no fix.
    QString gpsValid() const;
    void setGpsValid(const QString &value);

    // Decimal degrees, always positive; the direction letter gives the hemisphere.
    double gpsLatitude = 0;
    QString gpsLatDir() const;
    void setGpsLatDir(const QString &value);
    double gpsLongitude = 0;
    QString gpsLonDir() const;
    void setGpsLonDir(const QString &value);

    // Knots.
    double gpsSpeed = 0;
    // Field 8 of the sentence, which in an RMC sentence is the course over ground.
    double gpsAltitude = 0;
    // Never set by the extraction.
    QDateTime gpsDateTime = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

    QString getGsenX() const;
    QString getGsenY() const;
    QString getGsenZ() const;

    // "N 37º 33' 59''": direction, whole degrees, whole minutes, whole seconds.
    QString getLatitude() const;
    QString getLongitude() const;
    // Signed decimal degrees: negative in the south and in the west.
    double getGpsLat() const;
    double getGpsLon() const;

    // Whole miles per hour when unit is 1, whole kilometres per hour otherwise.
    QString getSpeed(int unit) const;

    // -1 without another sample; 0 when status, position and speed are equal; 1 otherwise.
    int compareWithGpsData(const UserData *other) const;

private:
    mutable std::mutex _lock;
    QString _gpsValid = QStringLiteral("V");
    QString _gpsLatDir = QStringLiteral("N");
    QString _gpsLonDir = QStringLiteral("E");
};

using UserDataPtr = std::shared_ptr<UserData>;
