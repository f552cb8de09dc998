/*
 * Extracts G-sensor samples and GPS fixes from the payloads that MP4Reader has collected. The
 * overload taking a location reads the file and passes the reader to the other one, which fills
 * the G-sensor list, then walks the GPS records. Each accepted fix goes into the GPS list, and
 * those with a valid position also into a map keyed by adjusted time. Results pile up across
 * calls, so clearUserData() must run before another recording is read if the two are not to mix.
 */
#include "RecFileManager.h"

#include "MP4Reader.h"

#include <QDate>
#include <QLoggingCategory>
#include <QTime>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cctype>

Q_LOGGING_CATEGORY(lcTelemetry, "tandem.telemetry")

namespace {

constexpr int kGSensorRecordSize = 24;
// A double, so that the division in adjustFileTime() keeps its fraction until it is rounded.
constexpr double kQuarterHour = 900.0;

enum class RecordOutcome { taken, skipped, failed };

// The integer at the start of text, as far as it reads (leading blanks, a sign, digits); 0 when
// there is none.
int leadingInt(const QString &text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    // Clamping at each step keeps long digit runs from overflowing: value never exceeds INT32_MAX,
    // so the next product fits easily in 64 bits.
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min<qint64>(value * 10 + (text[i].unicode() - '0'), INT32_MAX);
    return int(negative ? -value : value);
}

// The decimal number at the start of text, as far as it reads; 0 when there is none.
double leadingDouble(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    int i = 0;
    while (i < bytes.size() && std::isspace(uchar(bytes[i])))
        ++i;
    const int start = i;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        ++i;
    // Moves i past a run of digits and returns its length, so the caller can tell an empty run
    // from a real one.
    const auto digits = [&] {
        const int from = i;
        while (i < bytes.size() && std::isdigit(uchar(bytes[i])))
            ++i;
        return i - from;
    };
    int mantissaDigits = digits();
    if (i < bytes.size() && bytes[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    // A lone sign or point is no number; digits on either side of the point are enough, so "5."
    // and ".5" both read.
    if (mantissaDigits == 0)
        return 0;
    const int mantissaEnd = i;
    if (i < bytes.size() && (bytes[i] == 'e' || bytes[i] == 'E')) {
        ++i;
        if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
            ++i;
        // An exponent without digits is not part of the number: "12e+" goes back to "12".
        if (digits() == 0)
            i = mantissaEnd;
    }
    return bytes.mid(start, i - start).toDouble();
}

// The UTC time of the fix; invalid when no such time exists. Built from the numbers directly:
// written out as "yyyyMMdd_HHmmss" and read back, a negative field or one out of range would
// fail in just the same way, but parsing text goes through the local time zone on every fix.
QDateTime fixTime(int year, int month, int day, int hour, int minute, int second)
{
    if (month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !QDate::isValid(year, month, day)
        || !QTime::isValid(hour, minute, second))
        return {};
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

quint32 readLittleEndian32(IFBytesData &cursor)
{
    return qbswap(quint32(cursor.getInt32()));
}

double littleEndianFloat(const char *bytes)
{
    return double(std::bit_cast<float>(qFromLittleEndian<quint32>(bytes)));
}

}  // namespace

int RecFileManager::parseUserData(const QString &location, const QDateTime &referenceTime)
{
    QString path = location;
    if (path.startsWith(QLatin1String("file:")))
        path.remove(0, 5);
    try {
        MP4Reader reader;
        const int result = reader.readFile(path);
        // A failed read is only logged: the reader is still passed on, so payloads collected
        // before the failure are used.
        if (result != 0)
            qCDebug(lcTelemetry, "Reading %s gave %d", qUtf8Printable(path), result);
        return parseUserData(reader, referenceTime);
    } catch (const std::exception &error) {
        qCWarning(lcTelemetry, "Reading %s failed: %s", qUtf8Printable(path), error.what());
    }
    return 0;
}

int RecFileManager::parseUserData(const MP4Reader &reader, const QDateTime &referenceTime)
{
    if (reader.SENSBytes) {
        const QByteArray &payload = *reader.SENSBytes;
        // Only whole records are read: 50 bytes give samples at 0 and 24, and the last 2 bytes are
        // ignored. The three axes are the first 12 bytes of each record.
        for (int at = 0; at + kGSensorRecordSize <= payload.size(); at += kGSensorRecordSize) {
            auto sample = std::make_shared<UserData>();
            sample->gsensorX = littleEndianFloat(payload.constData() + at);
            sample->gsensorY = littleEndianFloat(payload.constData() + at + 4);
            sample->gsensorZ = littleEndianFloat(payload.constData() + at + 8);
            if (!gsensorDataArray)
                gsensorDataArray.emplace();
            gsensorDataArray->append(sample);
        }
    }
    if (!reader.GPSRBytes)
        return 0;

    // A record cut short by the end of the payload, a fix sentence that cannot be read: the walk
    // stops there and every fix taken before stays.
    IFBytesData cursor(*reader.GPSRBytes);
    try {
        while (cursor.position() < cursor.length()) {
            const quint32 index = readLittleEndian32(cursor);
            const quint32 size = readLittleEndian32(cursor);
            qCDebug(lcTelemetry, "GPS Unit Index %d - Size %d\n", int(index), int(size));
            QByteArray sentence = cursor.getBytes(size);
            // The slot may be padded with zero bytes, which would otherwise end up in the last
            // field.
            const int zero = sentence.indexOf('\0');
            if (zero >= 0)
                sentence.truncate(zero);
            const QString text = QString::fromLatin1(sentence);
            qCDebug(lcTelemetry, "%s", qUtf8Printable(text));

            const QStringList fields = text.split(QLatin1Char(','));
            // An empty or zero-filled slot holds no sentence; the records after it still count.
            if (fields.size() < 2) {
                qCDebug(lcTelemetry, "GPS record without fields; passed over");
                // The cursor already stands after this record, so continuing moves on to the next
                // one.
                continue;
            }
            // Receivers that also track GLONASS or Galileo name the same sentence $GNRMC.
            if (fields[0] != QLatin1String("$GPRMC") && fields[0] != QLatin1String("$GNRMC"))
                continue;
            if (fields.size() < 3) {
                qCDebug(lcTelemetry, "GPS sentence without a status; extraction ends");
                break;
            }
            auto fix = std::make_shared<UserData>();
            const QString &time = fields[1];
            // The status is stored for every fix, but position and time are read only for status
            // A. Other fixes still join the list below, with no position read and no entry in the
            // map.
            fix->setGpsValid(fields[2]);
            if (fields[2] == QLatin1String("A")) {
                // Field 9 must exist, and six characters of time and date are needed for the
                // two-digit slices below. Stopping here leaves the incomplete fix out of both
                // collections.
                if (fields.size() < 10 || time.size() < 6 || fields[9].size() < 6) {
                    qCDebug(lcTelemetry, "Valid GPS sentence with missing fields; extraction ends");
                    break;
                }
                const QString &date = fields[9];
                // Coordinates are stored as the sentence gives them, with the hemisphere letter
                // kept beside each rather than turned into a sign.
                fix->gpsLatitude = convertGPSdata(leadingDouble(fields[3]));
                fix->setGpsLatDir(fields[4]);
                fix->gpsLongitude = convertGPSdata(leadingDouble(fields[5]));
                fix->setGpsLonDir(fields[6]);
                fix->gpsSpeed = leadingDouble(fields[7]);
                fix->gpsAltitude = leadingDouble(fields[8]);
                // The date is ddmmyy, with years counted from 2000: "050324" is 5 March 2024. The
                // time is hhmmss, and any fraction after it is dropped.
                const int year = leadingInt(date.mid(4, 2)) + 2000;
                const int month = leadingInt(date.mid(2, 2));
                const int day = leadingInt(date.mid(0, 2));
                const int hour = leadingInt(time.mid(0, 2));
                const int minute = leadingInt(time.mid(2, 2));
                const int second = leadingInt(time.mid(4, 2));
                const QDateTime utc = fixTime(year, month, day, hour, minute, second);
                if (!utc.isValid()) {
                    qCDebug(lcTelemetry, "GPS time %04d%02d%02d_%02d%02d%02d does not exist; extraction ends",
                            year, month, day, hour, minute, second);
                    break;
                }
                const QDateTime key = adjustFileTime(referenceTime, 1, utc);
                if (!gpsDataDic)
                    gpsDataDic.emplace();
                // The first fix for a given time keeps its place in the map, since insert() would
                // replace it. A later one with the same time is still added to the list.
                if (!gpsDataDic->contains(key))
                    gpsDataDic->insert(key, fix);
            }
            if (!gpsDataArray)
                gpsDataArray.emplace();
            // The list and the map share one object per fix, so a change made through either shows
            // in both.
            gpsDataArray->append(fix);
        }
    } catch (const BytesOutOfRange &error) {
        qCDebug(lcTelemetry, "GPS records end early: %s", error.what());
    }
    return 0;
}

void RecFileManager::clearUserData()
{
    // Collections that exist are emptied but not reset, so the getters then return an empty
    // collection instead of none.
    if (gsensorDataArray)
        gsensorDataArray->clear();
    if (gpsDataArray)
        gpsDataArray->clear();
    if (gpsDataDic)
        gpsDataDic->clear();
}

QDateTime RecFileManager::adjustFileTime(const QDateTime &referenceTime, int64_t fileLength,
                                         const QDateTime &gpsTime) const
{
    if (!referenceTime.isValid() || !gpsTime.isValid())
        return gpsTime;
    const double delta = double(referenceTime.toMSecsSinceEpoch() - gpsTime.toMSecsSinceEpoch()) / 1000.0;
    // With the reference 7220 s ahead, 7220 / 900 is 8.02, which rounds to 8 and moves the fix by
    // 7200 s. The remaining 20 s are kept, and a gap under 450 s moves nothing.
    return gpsTime.addSecs(qint64(std::round(delta / kQuarterHour)) * qint64(kQuarterHour));
}

double RecFileManager::convertGPSdata(double value)
{
    // Truncation splits off the degrees and leaves the minutes with the same sign: 3730.5 gives 37
    // degrees and 30.5 minutes, so 37 + 30.5 / 60, about 37.5083.
    const double degrees = std::trunc(value / 100.0);
    return degrees + ((value / 100.0 - degrees) * 100.0) / 60.0;
}
