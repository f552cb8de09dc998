/*
 * Checks how telemetry is taken out of recordings and put on their clock. Most tests build a small
 * MP4 in memory, write it to a temporary folder, parse it with a reference time and read three
 * results: accelerometer samples, a list of fixes, and a map of valid fixes by time. The others
 * call the steps directly: clock adjustment, coordinate conversion, the texts of a sample and the
 * scan of an AVI header. Parsing appends to what a manager holds, so tests that loop over files
 * make a new manager for each one.
 */
#include "MP4Atom.h"
#include "RecFileManager.h"

#include "ScopedTimeZone.h"
#include "TelemetryFixtures.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace mp4fixture;
using namespace telemetryfixture;

namespace {

// The same moment as in the default file name below. It is given in UTC so that the expected times
// do not depend on the zone of the machine.
const QDateTime kReference(QDate(2018, 3, 1), QTime(9, 5, 30), Qt::UTC);

QDateTime utc(int hour, int minute, int second)
{
    return QDateTime(QDate(2018, 3, 1), QTime(hour, minute, second), Qt::UTC);
}

const QByteArray kFixAt32 = nmea("GPRMC,090532.00,A,4724.3420,N,12215.1440,W,22.50,90.00,010318,,,A");
const QByteArray kFixAt33 = nmea("GPRMC,090533.00,A,3351.5000,S,15112.2500,E,10.00,91.00,010318,,,A");
const QByteArray kNoFix = nmea("GPRMC,090531.00,V,,,,,,,010318,,,N");

// The framework builds a new fixture for each test, so the folder and the manager start out empty
// every time.
class Telemetry : public ::testing::Test
{
protected:
    // Calls that leave the name out all get the same path within a test. A failed write is
    // reported but the path is still returned, because an ASSERT cannot be used in a function that
    // returns a value.
    QString write(const QByteArray &bytes, const QString &name = "2018-03-01-09h-05m-30s_F_normal.mp4")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    RecFileManager manager;
};

TEST(TelemetryClock, AdjustFileTimeMovesByWholeQuarterHours)
{
    struct Case {
        const char *name;
        QDateTime reference;
        QDateTime gps;
        QDateTime expected;
    };
    // The difference from the reference is rounded to whole quarter hours of 900 s, and the
    // tipping point is half of one. 449 s rounds to none and the time stays. 450 s rounds to one,
    // so 450 s before becomes 450 s after. The local reference, 09:05:30 at eight hours behind
    // UTC, counts as 17:05:30 UTC, so that fix moves by 32 quarters.
    const Case cases[] = {
        {"nine hours ahead", kReference, utc(0, 5, 31), utc(9, 5, 31)},
        {"449 s before is not moved", kReference, kReference.addSecs(-449), kReference.addSecs(-449)},
        {"450 s before is moved", kReference, kReference.addSecs(-450), kReference.addSecs(450)},
        {"450 s after is moved back", kReference, kReference.addSecs(450), kReference.addSecs(-450)},
        {"449 s after is not moved", kReference, kReference.addSecs(449), kReference.addSecs(449)},
        {"no reference", QDateTime(), utc(0, 5, 31), utc(0, 5, 31)},
        {"local reference", QDateTime(QDate(2018, 3, 1), QTime(9, 5, 30), Qt::OffsetFromUTC, -8 * 3600),
         utc(9, 5, 32), utc(17, 5, 32)},
    };
    RecFileManager manager;
    for (const Case &c : cases)
        EXPECT_EQ(manager.adjustFileTime(c.reference, 1, c.gps), c.expected) << c.name;
}

TEST(TelemetryCoordinates, ConvertGPSdataReadsDegreesAndMinutes)
{
    // The last two digits before the point belong to the minutes: 3733.99 is 37 + 33.99 / 60 =
    // 37.5665. With fewer than three digits there are no degrees at all, so 59.99 is 59.99 / 60.
    const std::pair<double, double> cases[] = {
        {3733.99, 37.5665}, {4724.3420, 47.4057}, {12215.1440, 122.2524}, {0.0, 0.0}, {59.99, 0.99983333333},
    };
    for (const auto &[nmeaValue, degrees] : cases)
        EXPECT_NEAR(RecFileManager::convertGPSdata(nmeaValue), degrees, 1e-9) << nmeaValue;
}

// Found by the telemetry fuzz target: a damaged sentence gave a speed of 1e33 knots, and turning
// it into whole kilometres per hour was undefined. Texts of numbers beyond any whole number
// stop at the largest one; a number that is not one at all reads as 0.
TEST(TelemetrySample, TextsOfAbsurdNumbersStayDefined)
{
    const QString largest = QString::number(std::numeric_limits<qint64>::max());
    const QString smallest = QString::number(std::numeric_limits<qint64>::min());
    struct Case {
        double value;
        QString speed;
        QString latitude;
    };
    // The letter comes from the direction, which is N unless set, and not from the sign of the
    // number: -1e33 still reads N. Minutes and seconds must come out as 0 even when the degrees
    // are cut to the limit.
    const Case cases[] = {
        {1e33, largest, QString::fromUtf8("N %1\u00BA 00' 00''").arg(largest)},
        {-1e33, smallest, QString::fromUtf8("N %1\u00BA 00' 00''").arg(smallest)},
        {std::numeric_limits<double>::infinity(), largest, QString::fromUtf8("N %1\u00BA 00' 00''").arg(largest)},
        {std::numeric_limits<double>::quiet_NaN(), "0", QString::fromUtf8("N 0\u00BA 00' 00''")},
    };
    for (const Case &c : cases) {
        UserData fix;
        fix.gpsSpeed = c.value;
        fix.gpsLatitude = c.value;
        EXPECT_EQ(fix.getSpeed(0), c.speed) << c.value;
        EXPECT_EQ(fix.getSpeed(1), c.speed) << c.value;
        EXPECT_EQ(fix.getLatitude(), c.latitude) << c.value;
    }
}

TEST(TelemetrySample, TextHelpers)
{
    UserData fix;
    fix.gpsLatitude = 37.5665;
    fix.gpsLongitude = 122.2524;
    fix.setGpsLonDir("W");
    fix.gpsSpeed = 10;
    // Seconds are cut, not rounded: 0.5665 degrees are 33.99 minutes, and 0.99 minutes are 59.4
    // seconds. In the longitude, 8.64 seconds show as 08.
    EXPECT_EQ(fix.getLatitude(), QString::fromUtf8("N 37\u00BA 33' 59''"));
    EXPECT_EQ(fix.getLongitude(), QString::fromUtf8("W 122\u00BA 15' 08''"));
    // The field itself stays positive; the getter applies the sign for W, as it does for S below.
    EXPECT_EQ(fix.getGpsLon(), -122.2524);
    // Unit 0 is kilometres per hour and unit 1 miles per hour. Both are cut to whole numbers:
    // 18.52 gives 18 and 11.5078 gives 11, where rounding would give 19 and 12.
    EXPECT_EQ(fix.getSpeed(0), "18");
    EXPECT_EQ(fix.getSpeed(1), "11");

    UserData south;
    south.gpsLatitude = 33.5;
    south.setGpsLatDir("S");
    EXPECT_EQ(south.getGpsLat(), -33.5);

    UserData sensor;
    sensor.gsensorX = 0.98765;
    sensor.gsensorY = -1.0;
    sensor.gsensorZ = 0.0004;
    // Unlike the speeds, these are rounded, to three decimals: 0.98765 becomes 0.988.
    EXPECT_EQ(sensor.getGsenX(), "0.988");
    EXPECT_EQ(sensor.getGsenY(), "-1.000");
    EXPECT_EQ(sensor.getGsenZ(), "0.000");
}

TEST(TelemetrySample, CompareWithGpsData)
{
    UserData fix;
    fix.setGpsValid("A");
    fix.gpsLatitude = 47.4057;
    fix.gpsLongitude = 122.2524;
    fix.setGpsLonDir("W");
    fix.gpsSpeed = 22.5;
    fix.gpsAltitude = 90;

    // Three answers are told apart: -1 for nothing to compare with, 0 for equal and 1 for
    // different.
    EXPECT_EQ(fix.compareWithGpsData(nullptr), -1);
    UserData copy(fix);
    copy.gpsAltitude = 180;  // the course is not compared
    EXPECT_EQ(fix.compareWithGpsData(&copy), 0);

    // Each change touches one field of a new copy, so a failure points to the field that is not
    // compared. A step of 0.0001 degrees must already count as a difference.
    const std::function<void(UserData &)> changes[] = {
        [](UserData &d) { d.gpsSpeed = 23; },
        [](UserData &d) { d.setGpsValid("V"); },
        [](UserData &d) { d.gpsLatitude = 47.4058; },
        [](UserData &d) { d.setGpsLatDir("S"); },
        [](UserData &d) { d.gpsLongitude = 122.2525; },
        [](UserData &d) { d.setGpsLonDir("E"); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        UserData other(fix);
        changes[i](other);
        EXPECT_EQ(fix.compareWithGpsData(&other), 1) << "change " << i;
    }
}

TEST_F(Telemetry, GettersAreNoneUntilSomethingIsExtracted)
{
    // Parsing a recording whose two payloads are empty leaves the getters at none. That is not the
    // same as the empty containers they give after a clear.
    manager.parseUserData(write(recording({}, {})), kReference);
    EXPECT_FALSE(manager.getUserData_GSensor());
    EXPECT_FALSE(manager.getUserData_GPSA());
    EXPECT_FALSE(manager.getUserData_GPS());
}

TEST_F(Telemetry, GSensorRecordsAreWholeLittleEndianTriples)
{
    struct Case {
        int payloadSize;
        int samples;
    };
    // One record takes 24 bytes. 23 bytes give no sample, and of 50 bytes the two after the second
    // record are dropped.
    const Case cases[] = {{0, 0}, {23, 0}, {24, 1}, {48, 2}, {50, 2}};
    for (const Case &c : cases) {
        // Whole records are added until there are enough bytes and the surplus is cut off: for 50
        // bytes, three records of 72 bytes in all are cut back to 50. This leaves a real partial
        // record at the end and not just filler.
        QByteArray sens;
        for (int i = 0; sens.size() < c.payloadSize; ++i)
            sens += gsensorRecord(0.5f * float(i), -1.25f, 0.98765f);
        sens.truncate(c.payloadSize);
        // Hides the fixture's manager on purpose: with a shared one the samples of earlier sizes
        // would be counted again.
        RecFileManager manager;
        manager.parseUserData(write(recording({}, sens)), kReference);
        const auto &samples = manager.getUserData_GSensor();
        ASSERT_EQ(samples ? samples->size() : 0, c.samples) << c.payloadSize;
        for (int i = 0; i < c.samples; ++i) {
            EXPECT_EQ((*samples)[i]->gsensorX, 0.5 * i);
            EXPECT_EQ((*samples)[i]->gsensorY, -1.25);
            // 0.98765 has no exact float, so the expected value must go through float too; the
            // plain double would not be equal.
            EXPECT_EQ((*samples)[i]->gsensorZ, double(0.98765f));
        }
    }
}

TEST_F(Telemetry, StatusVIsListedButNotFiled)
{
    manager.parseUserData(write(recording(gpsRecords({kNoFix}), {})), kReference);
    ASSERT_TRUE(manager.getUserData_GPSA());
    ASSERT_EQ(manager.getUserData_GPSA()->size(), 1);
    const UserData &fix = *manager.getUserData_GPSA()->first();
    EXPECT_EQ(fix.gpsValid(), "V");
    // Nothing after the status is taken over. The sentence does carry a time and a date, yet the
    // fix keeps its initial values, down to a time at the epoch.
    EXPECT_EQ(fix.gpsLatitude, 0);
    EXPECT_EQ(fix.gpsLatDir(), "N");
    EXPECT_EQ(fix.gpsLongitude, 0);
    EXPECT_EQ(fix.gpsLonDir(), "E");
    EXPECT_EQ(fix.gpsSpeed, 0);
    EXPECT_EQ(fix.gpsDateTime, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_FALSE(manager.getUserData_GPS());
}

// What one extraction leaves: per listed fix its status, signed position and filing time.
struct Listed {
    const char *valid;
    double latitude;
    double longitude;
    // An invalid time means that the fix is listed but not filed, either because its status is V
    // or because an earlier fix already holds that second.
    QDateTime key;
};

struct RecordCase {
    const char *name;
    QByteArray payload;
    std::vector<Listed> listed;
};

void expectListed(const RecFileManager &manager, const RecordCase &c)
{
    SCOPED_TRACE(c.name);
    const auto &array = manager.getUserData_GPSA();
    // The sizes must agree before the loop indexes the list. A failed ASSERT leaves only this
    // helper, so the caller carries on with its next case.
    ASSERT_EQ(array ? array->size() : 0, int(c.listed.size()));
    int filed = 0;
    for (size_t i = 0; i < c.listed.size(); ++i) {
        const UserData &fix = *(*array)[int(i)];
        EXPECT_EQ(fix.gpsValid(), c.listed[i].valid) << i;
        EXPECT_NEAR(fix.getGpsLat(), c.listed[i].latitude, 1e-9) << i;
        EXPECT_NEAR(fix.getGpsLon(), c.listed[i].longitude, 1e-9) << i;
        if (c.listed[i].key.isValid()) {
            ++filed;
            ASSERT_TRUE(manager.getUserData_GPS());
            // Compares addresses, not values: the map must hold the very object that is in the
            // list. This is how the first fix of a second is told from a later one.
            EXPECT_EQ(manager.getUserData_GPS()->value(c.listed[i].key).get(), &fix) << i;
        }
    }
    // Catches fixes that were filed without being expected, which the lookups in the loop would
    // not notice.
    EXPECT_EQ(manager.getUserData_GPS() ? manager.getUserData_GPS()->size() : 0, filed);
}

TEST_F(Telemetry, GpsRecords)
{
    const Listed at32{"A", 47.4057, -122.2524, utc(9, 5, 32)};
    const Listed at33{"A", -33.8583333333333, 151.204166666667, utc(9, 5, 33)};
    const Listed noFix{"V", 0, 0, {}};
    // Has the second of the first fix but the position of the other, so the result shows which of
    // the two was filed.
    const QByteArray at33again = nmea("GPRMC,090532.00,A,3351.5000,S,15112.2500,E,10.00,91.00,010318,,,A");
    // Bad records have one of two outcomes. Empty ones, ones without a comma and sentences of
    // other kinds are passed over, and reading goes on. A GPRMC or GNRMC sentence without a
    // status, or a valid one with a missing or impossible field, ends the reading: the good fix
    // placed after it must not appear. A V sentence is exempt from the field checks, since only
    // its status is used.
    const RecordCase cases[] = {
        {"fixes in file order", gpsRecords({kNoFix, kFixAt32, kFixAt33}), {noFix, at32, at33}},
        {"without padding", gpsRecords({kFixAt32, kFixAt33}, 0), {at32, at33}},
        {"a multi-system receiver's fixes are read like GPS ones",
         gpsRecords({nmea("GNRMC,090531.00,V,,,,,,,010318,,,N"),
                     nmea("GNRMC,090532.00,A,4724.3420,N,12215.1440,W,22.50,90.00,010318,,,A"), kFixAt33}),
         {noFix, at32, at33}},
        {"GPS and multi-system fixes of the same second: the first is filed",
         gpsRecords({kFixAt32, nmea("GNRMC,090532.00,A,3351.5000,S,15112.2500,E,10.00,91.00,010318,,,A")}),
         {at32, {"A", -33.8583333333333, 151.204166666667, {}}}},
        {"fix quality sentences are passed over",
         gpsRecords({nmea("GPGGA,090531.00,4724.3420,N,12215.1440,W,1,09,0.9,52.0,M,-18.5,M,,"),
                     nmea("GNGGA,090531.00,4724.3420,N,12215.1440,W,1,09,0.9,52.0,M,-18.5,M,,"), kFixAt32}),
         {at32}},
        {"a multi-system sentence without a status ends it", gpsRecords({kFixAt32, "$GNRMC,090533", kFixAt33}),
         {at32}},
        {"the first fix of a second is filed", gpsRecords({kFixAt32, at33again}),
         {at32, {"A", -33.8583333333333, 151.204166666667, {}}}},
        {"a V sentence needs only its status", gpsRecords({"$GPRMC,090531.00,V", kFixAt32}), {noFix, at32}},
        {"a record without a comma is passed over", gpsRecords({kFixAt32, "no sentence", kFixAt33}), {at32, at33}},
        {"an empty record is passed over", gpsRecords({kFixAt32, "", kFixAt33}, 0), {at32, at33}},
        {"a zero-filled slot is passed over", gpsRecords({kFixAt32, "", kFixAt33}), {at32, at33}},
        {"a record of a lone dollar is passed over", gpsRecords({"$", kNoFix, kFixAt32}), {noFix, at32}},
        {"a sentence without a status ends it", gpsRecords({kFixAt32, "$GPRMC,090533", kFixAt33}), {at32}},
        {"a valid fix with a missing field ends it",
         gpsRecords({kFixAt32, nmea("GPRMC,090533.00,A,3351.5000,S,15112.2500,E,10.00"), kFixAt33}), {at32}},
        {"a short time ends it",
         gpsRecords({kFixAt32, nmea("GPRMC,0905,A,3351.5000,S,15112.2500,E,10.00,91.00,010318,,,A"), kFixAt33}),
         {at32}},
        {"a short date ends it",
         gpsRecords({kFixAt32, nmea("GPRMC,090533.00,A,3351.5000,S,15112.2500,E,10.00,91.00,0103,,,A"), kFixAt33}),
         {at32}},
        {"a date that does not exist ends it",
         gpsRecords({kFixAt32, nmea("GPRMC,090533.00,A,3351.5000,S,15112.2500,E,10.00,91.00,310218,,,A"), kFixAt33}),
         {at32}},
        {"hour 24 ends it",
         gpsRecords({kFixAt32, nmea("GPRMC,240000.00,A,3351.5000,S,15112.2500,E,10.00,91.00,010318,,,A"), kFixAt33}),
         {at32}},
    };
    for (const RecordCase &c : cases) {
        RecFileManager manager;
        manager.parseUserData(write(recording(c.payload, {})), kReference);
        expectListed(manager, c);
    }
}

TEST_F(Telemetry, TruncatedPayloadsKeepWhatCameBefore)
{
    const Listed at32{"A", 47.4057, -122.2524, utc(9, 5, 32)};
    const QByteArray first = gpsRecords({kFixAt32});
    // Each record starts with two 32-bit numbers, the second being the length of its sentence. A
    // length of 0xFFFFFFF0 matters because adding it to an offset in 32 bits wraps round to a
    // small number, which would seem to fit. In every case the fixes read before the damage are
    // kept.
    const RecordCase cases[] = {
        {"a sentence longer than what is left", first + le32(1) + le32(500) + kFixAt33, {at32}},
        {"a size near 4 GiB", first + le32(1) + le32(0xFFFFFFF0u) + kFixAt33, {at32}},
        {"half a record header", first + le32(1) + "\x10", {at32}},
        {"nothing but half a header", "\x01\x00\x00", {}},
        {"an empty payload", {}, {}},
    };
    for (const RecordCase &c : cases) {
        RecFileManager manager;
        // A good accelerometer record goes along with each damaged GPS payload, to show that the
        // damage to one does not cost the other.
        manager.parseUserData(write(recording(c.payload, gsensorRecord(1, 2, 3))), kReference);
        expectListed(manager, c);
        ASSERT_TRUE(manager.getUserData_GSensor()) << c.name;
        EXPECT_EQ(manager.getUserData_GSensor()->size(), 1) << c.name;
    }
}

TEST_F(Telemetry, VendorBoxCutShortByTheEndOfTheFileGivesNothing)
{
    QByteArray bytes = recording(gpsRecords({kFixAt32, kFixAt33}), gsensorRecord(1, 2, 3));
    // The box now claims more bytes than the file has, and nothing is taken from it. This differs
    // from damage inside a complete box, where the earlier records are kept.
    bytes.chop(40);
    manager.parseUserData(write(bytes), kReference);
    EXPECT_TRUE(describe(manager).isEmpty());
}

TEST_F(Telemetry, FilesWithoutTelemetryGiveNothing)
{
    // The second file holds good telemetry behind an unknown first box, so its empty result shows
    // that the first box decides. The AVI header is given its length of 12 because the zero bytes
    // in its size would otherwise end the text early.
    const QByteArray files[] = {
        {},
        // Neither ftyp nor a QuickTime box first.
        box("junk") + vendorBox(gpsRecords({kFixAt32}), gsensorRecord(1, 2, 3)),
        QByteArray("RIFF\x04\x00\x00\x00" "AVI ", 12),
    };
    for (const QByteArray &bytes : files) {
        RecFileManager manager;
        EXPECT_EQ(manager.parseUserData(write(bytes), kReference), 0);
        EXPECT_TRUE(describe(manager).isEmpty()) << bytes.toHex().toStdString();
    }
    // A path that does not exist and a path that is a folder both count as nothing found.
    EXPECT_EQ(manager.parseUserData(dir.filePath("missing.mp4"), kReference), 0);
    EXPECT_EQ(manager.parseUserData(dir.path(), kReference), 0);
    EXPECT_TRUE(describe(manager).isEmpty());
}

TEST_F(Telemetry, ExtractionAppendsUntilCleared)
{
    const QString path = write(recording(gpsRecords({kNoFix, kFixAt32}), gsensorRecord(1, 2, 3)));
    manager.parseUserData(path, kReference);
    // Kept so that the second run can be shown to leave the filed object in place and not swap in
    // an equal one.
    const UserDataPtr filed = manager.getUserData_GPS()->value(utc(9, 5, 32));
    // The same file again, this time with a prefix that must be accepted as well. Samples go from
    // one to two and listed fixes from two to four, but the map stays at one entry because that
    // second is taken.
    manager.parseUserData("file:" + path, kReference);
    EXPECT_EQ(manager.getUserData_GSensor()->size(), 2);
    EXPECT_EQ(manager.getUserData_GPSA()->size(), 4);
    ASSERT_EQ(manager.getUserData_GPS()->size(), 1);
    EXPECT_EQ(manager.getUserData_GPS()->value(utc(9, 5, 32)), filed);

    manager.clearUserData();
    // After a clear the getters give empty containers, no longer none, so a caller has to handle
    // both.
    ASSERT_TRUE(manager.getUserData_GSensor());
    EXPECT_TRUE(manager.getUserData_GSensor()->isEmpty());
    EXPECT_TRUE(manager.getUserData_GPSA()->isEmpty());
    EXPECT_TRUE(manager.getUserData_GPS()->isEmpty());
}

TEST_F(Telemetry, FixesAreFiledOnTheRecordingsClock)
{
    // The camera's clock runs nine hours behind the time in the file name.
    manager.parseUserData(
        write(recording(gpsRecords({nmea("GPRMC,000531.00,A,4724.3420,N,12215.1440,W,22.50,90.00,010318,,,A")}), {})),
        kReference);
    ASSERT_TRUE(manager.getUserData_GPS());
    // From 00:05:31 to the reference at 09:05:30 are 32399 s, or 35.999 quarter hours. Rounded to
    // 36 that is nine hours, and the fix keeps its own odd second: 09:05:31.
    EXPECT_EQ(manager.getUserData_GPS()->keys(), QList<QDateTime>{utc(9, 5, 31)});
}

// Cameras that ignore summer time name a recording 02:30 on the night the clocks skip that hour;
// the name still sets the clock the fixes are filed on (here nine hours ahead of the GPS time).
TEST_F(Telemetry, ARecordingNamedInTheSkippedHourKeepsItsClock)
{
    struct Case {
        const char *zone;
        const char *name;
        const char *gpsTimeAndDate;
        QDateTime key;
    };
    // Paris at 02:30 in winter time is 01:30 UTC, and 16:30:01 the day before plus nine hours
    // gives 01:30:01. New York at 02:30 in winter time is 07:30 UTC, reached from 22:30:01 in the
    // same way. The third name, 03:30 in summer time, is the same instant as the first and so must
    // give the same key.
    const Case cases[] = {
        {"Europe/Paris", "2018-03-25-02h-30m-00s_F_normal.mp4", "163001.00|240318",
         QDateTime(QDate(2018, 3, 25), QTime(1, 30, 1), Qt::UTC)},
        {"America/New_York", "2018-03-11-02h-30m-00s_F_normal.mp4", "223001.00|100318",
         QDateTime(QDate(2018, 3, 11), QTime(7, 30, 1), Qt::UTC)},
        {"Europe/Paris", "2018-03-25-03h-30m-00s_F_normal.mp4", "163001.00|240318",
         QDateTime(QDate(2018, 3, 25), QTime(1, 30, 1), Qt::UTC)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.name);
        // Has to be in force before the file name is parsed, because the local time in the name
        // becomes an instant under the current zone.
        const ScopedTimeZone zone(c.zone);
        const QList<QByteArray> timeAndDate = QByteArray(c.gpsTimeAndDate).split('|');
        const QString path = write(recording(gpsRecords({nmea("GPRMC," + timeAndDate[0]
                                                              + ",A,4724.3420,N,12215.1440,W,22.50,90.00,"
                                                              + timeAndDate[1] + ",,,A")}),
                                             {}),
                                   c.name);
        RecFileManager manager;
        manager.parseUserData(path, manager.ParserFileName(path)->recTime());
        ASSERT_TRUE(manager.getUserData_GPS());
        EXPECT_EQ(manager.getUserData_GPS()->keys(), QList<QDateTime>{c.key});
    }
}

// Adds no padding byte. RIFF chunks start at even offsets, so the bodies passed in must have an
// even length, as those here do.
QByteArray le32Chunk(const char *id, const QByteArray &body)
{
    return QByteArray(id, 4) + le32(quint32(body.size())) + body;
}

// The type and handler are copied as exactly four bytes, so a handler with zero bytes in it works.
// Another name for the first chunk makes a list that does not begin with its stream header.
QByteArray streamList(const char *type, const char *handler, const char *firstChunk = "strh")
{
    const QByteArray strh = le32Chunk(firstChunk, QByteArray(type, 4) + QByteArray(handler, 4) + QByteArray(48, '\0'));
    return le32Chunk("LIST", "strl" + strh + le32Chunk("strf", QByteArray(40, '\0')));
}

// Gives the number that a scan reads from these four bytes in the file: "01st" is 0x74733130, with
// the first character in the lowest byte.
quint32 chunkId(const char *text)
{
    return qFromLittleEndian<quint32>(text);
}

TEST(TelemetryAviHeader, FindsTheTelemetryStreams)
{
    const QByteArray avih = le32Chunk("avih", QByteArray(56, '\0'));
    const QByteArray video = streamList("vids", "XVID");
    const QByteArray audio = streamList("auds", "\x01\0\0\0");
    struct Case {
        const char *name;
        QByteArray list;
        qint64 sizeAdjust;
        quint32 gsensor;
        quint32 gps;
    };
    // The expected ids count the stream lists before the telemetry stream, from zero: after video
    // and audio, the sensor stream is 02 and the GPS stream 03. Lists of another type and stream
    // lists without their header first do not move the count, while a chunk that is not a list
    // stops the scan.
    const Case cases[] = {
        {"GPS as the second of three streams", avih + video + streamList("txts", "GPSR") + audio, 0, 0,
         0x74733130u},
        {"both", avih + video + audio + streamList("txts", "SENS") + streamList("txts", "GPSR"), 0,
         chunkId("02st"), chunkId("03st")},
        {"no telemetry streams", avih + video + audio, 0, 0, 0},
        {"a text stream of another kind", avih + video + streamList("txts", "SUBS"), 0, 0, 0},
        {"a list of another type is not a stream",
         avih + video + le32Chunk("LIST", "odml" + le32Chunk("dmlh", QByteArray(4, '\0')))
             + streamList("txts", "GPSR"),
         0, 0, chunkId("01st")},
        {"a stream list without its header first is not counted",
         avih + streamList("vids", "XVID", "strf") + streamList("txts", "SENS"), 0, chunkId("00st"), 0},
        {"any other chunk ends the scan", avih + video + le32Chunk("JUNK", QByteArray(8, '\0')) + streamList("txts", "GPSR"),
         0, 0, 0},
        {"the scan stays within the given size", avih + video + streamList("txts", "GPSR"),
         -qint64(streamList("txts", "GPSR").size()), 0, 0},
        {"a list cut short by the end of the file", avih + video + streamList("txts", "GPSR").left(20), 0, 0, 0},
        {"a size beyond the file", avih + video + streamList("txts", "GPSR"), 1000, 0, chunkId("01st")},
    };
    for (const Case &c : cases) {
        // The file is positioned just after the header list's type, as the caller leaves it.
        const QByteArray prefix = QByteArray("RIFF") + le32(0) + "AVI " + "LIST" + le32(0) + "hdrl";
        QByteArray file = prefix + c.list;
        // The adjustment makes the stated size differ from the real one. The negative value leaves
        // out just the last stream, which must then not be found; 1000 reaches past the end, and
        // the scan must still find what is there.
        const qint64 size = c.list.size() + c.sizeAdjust;
        QBuffer buffer(&file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        ASSERT_TRUE(buffer.seek(prefix.size()));
        RecFileManager manager;
        // A leftover from an earlier scan. It must be back at 0 when the header has no GPS stream,
        // or the old id would be taken for a find.
        manager.targetIndexGPS = 7;
        EXPECT_EQ(manager.findUserDataHeaderInfo(buffer, size), c.gsensor != 0 || c.gps != 0) << c.name;
        EXPECT_EQ(manager.targetIndexGSensor, c.gsensor) << c.name;
        EXPECT_EQ(manager.targetIndexGPS, c.gps) << c.name;
    }
}

TEST(TelemetryAviHeader, ReadCharReadsBytesThenALittleEndianSize)
{
    // Ten bytes: an id, a size with four different bytes so that a wrong byte order shows, and two
    // more. The second read gets its two characters but finds no size after them, and that must be
    // reported as -1.
    QByteArray bytes = "strh" + le32(0x01020304u) + "ab";
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    char id[4];
    quint32 size = 0;
    EXPECT_EQ(RecFileManager::read_char(buffer, id, 4, &size), 0);
    EXPECT_EQ(QByteArray(id, 4), "strh");
    EXPECT_EQ(size, 0x01020304u);
    EXPECT_EQ(RecFileManager::read_char(buffer, id, 2, &size), -1);
}

}  // namespace
