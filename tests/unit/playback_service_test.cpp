#include "MediaFixtures.h"
#include "Mp4Fixtures.h"
#include "PlaybackService.h"
#include "PlaybackServiceFakes.h"
#include "SeekMarkers.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using fakes::spinFor;
using fakes::spinUntil;

QUrl urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// A two-channel recording of `seconds`, front with sound.
QString twoChannels(double seconds = 2)
{
    const QString front = media::frontWithSound(seconds);
    return media::rearSilent(seconds).isEmpty() ? QString() : front;
}

QString oneChannel()
{
    return media::make("2024-05-02-10h-00m-00s_F_normal.mp4",
                       media::testPicture(320, 180) + media::beeps() + QStringList{"-t", "2"} + media::h264()
                           + QStringList{"-c:a", "aac"});
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray leFloat(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    return le32(bits);
}

QByteArray gpsRecord(quint32 index, const QByteArray &sentence)
{
    return le32(index) + le32(quint32(sentence.size())) + sentence;
}

// A 2-second front recording with the camera's telemetry appended as a top-level udat box:
// four GPS records (a fix, the same fix again, no fix, another fix) and eight G-sensor samples.
QString withTelemetry()
{
    const QString path = media::folder().filePath("2024-05-03-10h-00m-00s_F_event.mp4");
    if (QFileInfo::exists(path))
        return path;
    const QString plain = media::make("telemetry-source.mp4", media::testPicture(320, 180) + media::beeps()
                                                                  + QStringList{"-t", "2"} + media::h264()
                                                                  + QStringList{"-c:a", "aac"});
    if (plain.isEmpty() || !QFile::copy(plain, path))
        return {};
    const QByteArray gps = gpsRecord(0, "$GPRMC,000531,A,3733.9900,N,12700.0000,E,10.0,45.0,010524,,,A*00")
        + gpsRecord(1, "$GPRMC,000532,A,3733.9900,N,12700.0000,E,10.0,45.0,010524,,,A*00")
        + gpsRecord(2, "$GPRMC,000533,V,,,,,,,010524,,,N*00")
        + gpsRecord(3, "$GPRMC,000534,A,3734.5000,N,12701.0000,E,20.0,45.0,010524,,,A*00");
    QByteArray sens;
    for (int i = 0; i < 8; ++i)
        sens += leFloat(0.125f * i) + leFloat(-0.5f) + leFloat(1.0f) + QByteArray(12, '\0');
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return {};
    file.write(mp4fixture::udat(mp4fixture::fwvr() + mp4fixture::box("GPSR", gps) + mp4fixture::box("SENS", sens)));
    return path;
}

class PlaybackServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fakes::silenceSound();
        fakes::application();
    }

    void TearDown() override
    {
        if (service)
            service->stopWithIsForce(true);
    }

    PlaybackService &make()
    {
        service = std::make_unique<PlaybackService>(&window);
        return *service;
    }

    // Opens and starts the recording, then waits for its first pictures.
    void play(const QString &path)
    {
        ASSERT_FALSE(path.isEmpty());
        service->openFileWithUrl(urlOf(path));
        service->playAndPause();
        service->waitUntilIdle();
        ASSERT_TRUE(spinUntil([&] { return window.front.drawn() > 0; }));
    }

    fakes::Window window;
    std::unique_ptr<PlaybackService> service;
};

TEST_F(PlaybackServiceTest, PicturesReachTheViewOfTheirChannelInOrder)
{
    PlaybackService &playback = make();
    window.front.enableDisplay();
    window.rear.enableDisplay();
    std::vector<uint8_t> pixels(4 * 2 * 3, 7);
    _DEC_INFO records[4];
    const int channels[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        records[i].nChannel = channels[i];
        records[i].dpts = 0.1 * i;
        records[i].nWidth = 4;
        records[i].nHeight = 2;
        records[i].pBuf = records[i].data[0] = pixels.data();
        records[i].linesize[0] = 12;
        records[i].bSet = 1;
    }
    // Handed over as the play thread does; nothing reaches a view until the routing timer runs.
    std::thread([&] {
        for (_DEC_INFO &record : records)
            playback.displayVideo(&record);
    }).join();
    EXPECT_EQ(window.front.drawn(), 0u);

    ASSERT_TRUE(spinUntil([&] { return window.front.drawn() + window.rear.drawn() == 4; }));
    EXPECT_EQ(window.front.drawnTimes(), (std::vector<double>{records[0].dpts, records[2].dpts}));
    EXPECT_EQ(window.rear.drawnTimes(), (std::vector<double>{records[1].dpts, records[3].dpts}));
    for (const _DEC_INFO &record : records)
        EXPECT_EQ(record.bSet, 0);
}

TEST_F(PlaybackServiceTest, TwoChannelRecordingPlaysIntoBothViews)
{
    PlaybackService &playback = make();
    play(twoChannels());
    EXPECT_EQ(window.read<std::vector<ViewerStatus>>([&] { return window.statuses; }),
              std::vector<ViewerStatus>{ViewerStatus::playing});
    EXPECT_NEAR(window.read<double>([&] { return window.rangeMax; }), 2.0, 0.1);
    ASSERT_TRUE(spinUntil([&] { return window.front.drawn() >= 10 && window.rear.drawn() >= 10; }));
    for (int channel : window.front.drawnChannels())
        EXPECT_EQ(channel, 0);
    for (int channel : window.rear.drawnChannels())
        EXPECT_EQ(channel, 1);
    EXPECT_TRUE(window.rear.isOn());
    EXPECT_EQ(playback.playStatus(), PlayStatus::play);
    EXPECT_GT(window.read<double>([&] { return window.position; }), 0.0);

    playback.playAndPause();
    playback.waitUntilIdle();
    EXPECT_EQ(playback.playStatus(), PlayStatus::pause);
    playback.playAndPause();
    playback.waitUntilIdle();
    EXPECT_EQ(playback.playStatus(), PlayStatus::play);

    playback.stopWithIsForce(false);
    playback.waitUntilIdle();
    EXPECT_EQ(playback.playStatus(), PlayStatus::stop);
    EXPECT_FALSE(window.front.isOn());
    EXPECT_FALSE(window.rear.isOn());
    EXPECT_EQ(window.read<ViewerStatus>([&] { return window.statuses.back(); }), ViewerStatus::load);
    // Stopping keeps the unit: it is still the current recording.
    EXPECT_TRUE(playback.isCurentFileWithUrl(urlOf(twoChannels())));
}

TEST_F(PlaybackServiceTest, OneChannelRecordingSwitchesTheRearViewOff)
{
    make();
    play(oneChannel());
    EXPECT_TRUE(window.front.isOn());
    EXPECT_FALSE(window.rear.isOn());
    EXPECT_EQ(window.rear.disableCount(), 1);
    spinFor(200);
    EXPECT_EQ(window.rear.drawn(), 0u);
}

// The list shows a rear file whose front file is missing as a recording of its own: its file is
// the only channel, silent, and plays in the front view.
TEST_F(PlaybackServiceTest, ARearFileAlonePlaysAsAOneChannelRecording)
{
    QTemporaryDir card;
    ASSERT_TRUE(card.isValid());
    const QString rear = card.filePath("2024-05-01-10h-00m-00s_R_normal.mp4");
    ASSERT_TRUE(QFile::copy(media::rearSilent(), rear));
    PlaybackService &playback = make();
    play(rear);
    EXPECT_TRUE(playback.isCurentFileWithUrl(urlOf(rear)));
    EXPECT_EQ(playback.currentFileUnit()->channelCount(), 1);
    EXPECT_TRUE(window.front.isOn());
    EXPECT_FALSE(window.rear.isOn());
    ASSERT_TRUE(spinUntil([&] { return window.front.drawn() >= 10; }));
    for (int channel : window.front.drawnChannels())
        EXPECT_EQ(channel, 0);
    EXPECT_EQ(window.rear.drawn(), 0u);
}

TEST_F(PlaybackServiceTest, SampleIndexIsTheProportionOfThePosition)
{
    struct Case {
        int count;
        double position, length;
        int index;
    };
    const Case cases[] = {
        {60, 30, 60, 30},    // 60 GPS entries
        {600, 30, 60, 300},  // 600 G-sensor entries
        {60, 0, 60, 0},
        {60, 59.99, 60, 59},
        {60, 60, 60, -1},  // at the end, beyond the list
        {0, 30, 60, -1},
        {60, 30, 0, -1},
        {60, -1, 60, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaybackService::sampleIndex(c.count, c.position, c.length), c.index)
            << c.count << " entries at " << c.position << " of " << c.length;
}

TEST_F(PlaybackServiceTest, TelemetryFollowsThePositionAndEachFixIsReportedOnce)
{
    PlaybackService &playback = make();
    play(withTelemetry());
    {
        std::lock_guard<std::mutex> lock(window.graph._lock);
        EXPECT_EQ(window.graph.inits, 1);
        EXPECT_EQ(window.graph.initSamples, 8);
    }
    ASSERT_TRUE(spinUntil([&] { return playback.getplaybackManager()->getPosition() > 1.8; }));
    spinFor(100);

    // The fix, its repetition (not new), no fix (not valid: reported as none, not left showing
    // the fix before), another fix.
    const std::vector<fakes::GpsReport> gps = window.read<std::vector<fakes::GpsReport>>([&] { return window.gps; });
    ASSERT_EQ(gps.size(), 3u);
    EXPECT_TRUE(gps[0].fix);
    EXPECT_NEAR(gps[0].location.latitude, 37.5665, 1e-6);
    EXPECT_NEAR(gps[0].location.longitude, 127.0, 1e-6);
    EXPECT_DOUBLE_EQ(gps[0].speed, 10.0);
    EXPECT_EQ(gps[0].latitude, QString::fromUtf8("N 37\u00BA 33' 59''"));
    EXPECT_FALSE(gps[1].fix);
    EXPECT_TRUE(gps[2].fix);
    EXPECT_DOUBLE_EQ(gps[2].speed, 20.0);
    EXPECT_NEAR(gps[2].location.latitude, 37.575, 1e-6);
    ASSERT_TRUE(playback.previousGPS());
    EXPECT_DOUBLE_EQ(playback.previousGPS()->gpsSpeed, 20.0);

    // The read-out walks through the samples in order and the bar goes with it.
    const auto readouts = window.read<std::vector<fakes::GsensorReport>>([&] { return window.gsensor; });
    ASSERT_FALSE(readouts.empty());
    QString previous;
    for (const fakes::GsensorReport &report : readouts) {
        EXPECT_EQ(report.y, "-0.500");
        EXPECT_EQ(report.z, "1.000");
        EXPECT_GE(report.x, previous);
        previous = report.x;
    }
    EXPECT_EQ(readouts.back().x, "0.875");
    std::lock_guard<std::mutex> lock(window.graph._lock);
    ASSERT_FALSE(window.graph.positions.empty());
    EXPECT_GT(window.graph.positions.back(), 0.9);
    EXPECT_LT(window.graph.positions.back(), 1.0);
}

TEST_F(PlaybackServiceTest, ARecordingWithoutTelemetryShowsNoFixNotThePlaceOfTheOneBefore)
{
    PlaybackService &playback = make();
    play(withTelemetry());
    ASSERT_TRUE(spinUntil([&] { return playback.getplaybackManager()->getPosition() > 1.8; }));
    spinFor(100);
    ASSERT_TRUE(window.read<bool>([&] { return !window.gps.empty() && window.gps.back().fix; }));

    play(oneChannel());
    ASSERT_TRUE(spinUntil([&] { return playback.getplaybackManager()->getPosition() > 0.5; }));
    spinFor(100);
    const std::vector<fakes::GpsReport> gps = window.read<std::vector<fakes::GpsReport>>([&] { return window.gps; });
    EXPECT_FALSE(gps.back().fix);
    // Said once, not at every tick.
    EXPECT_TRUE(gps.size() >= 2 && gps[gps.size() - 2].fix);
}

TEST_F(PlaybackServiceTest, SpeedLaneGetsTheFixesAndItsBarMovesOnlyWithThePosition)
{
    PlaybackService &playback = make();
    play(withTelemetry());
    {
        std::lock_guard<std::mutex> lock(window.lane._lock);
        EXPECT_EQ(window.lane.inits, 1);
        EXPECT_EQ(window.lane.initFixes, 4);
    }
    ASSERT_TRUE(spinUntil([&] { return playback.getplaybackManager()->getPosition() > 1.0; }));
    playback.pause();
    playback.waitUntilIdle();
    spinFor(100);
    const auto positions = [&] {
        std::lock_guard<std::mutex> lock(window.lane._lock);
        return window.lane.positions;
    };
    const std::vector<double> whilePlaying = positions();
    ASSERT_GE(whilePlaying.size(), 2u);
    EXPECT_GT(whilePlaying.back(), 0.5);
    EXPECT_TRUE(std::is_sorted(whilePlaying.begin(), whilePlaying.end()));

    // Paused, the timers keep running but the bar is not drawn again at the same place.
    spinFor(200);
    EXPECT_EQ(positions().size(), whilePlaying.size());
    playback.setPosition(0.5);
    ASSERT_TRUE(spinUntil([&] { return !positions().empty() && positions().back() == 0.5 / playback.getplaybackManager()->playLength(); }));

    playback.stopWithIsForce(true);
    playback.waitUntilIdle();
    std::lock_guard<std::mutex> lock(window.lane._lock);
    EXPECT_EQ(window.lane.clears, 1);
}

TEST_F(PlaybackServiceTest, SideBySideSnapshotIsFrontThenRearAtTheFrontsHeightAndReplacesNothing)
{
    PlaybackService &playback = make();
    QTemporaryDir dir;
    const QUrl chosen = urlOf(dir.filePath("trip.jpg"));
    EXPECT_TRUE(playback.saveSideBySideSnapshot(chosen).isNull()) << "no recording, no snapshot";

    // A rear of other proportions than the front's: 160 x 120 becomes 240 x 180.
    const QString front = media::make("2024-06-01-10h-00m-00s_F_normal.mp4",
                                      media::testPicture(320, 180) + QStringList{"-t", "2"} + media::h264());
    const QString rear = media::make("2024-06-01-10h-00m-00s_R_normal.mp4",
                                     media::testPicture(160, 120) + QStringList{"-t", "2"} + media::h264());
    ASSERT_FALSE(rear.isEmpty());
    play(front);
    playback.pause();
    ASSERT_TRUE(spinUntil([&] { return window.rear.drawn() > 0; }));

    const QByteArray earlier = "an earlier snapshot";
    {
        QFile taken(dir.filePath("trip.both.jpg"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write(earlier);
    }
    const QString written = playback.saveSideBySideSnapshot(chosen);
    EXPECT_EQ(written, dir.filePath("trip.both-2.jpg"));
    QImageReader reader(written);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage both = reader.read();
    EXPECT_EQ(both.size(), QSize(320 + 240, 180));
    QFile taken(dir.filePath("trip.both.jpg"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), earlier);
    // Nothing half-written is left beside them, hidden or not.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"trip.both-2.jpg", "trip.both.jpg"}));
    // Others may read it as they may read the single snapshots.
    ASSERT_TRUE(playback.saveSnapshot(0, chosen));
    EXPECT_EQ(QFileInfo(written).permissions(), QFileInfo(dir.filePath("trip.front.jpg")).permissions());
}

TEST(SideBySide, FrontOnTheLeftRearScaledToItsHeightOnTheRight)
{
    QImage front(4, 2, QImage::Format_RGB888);
    front.fill(Qt::red);
    QImage rear(2, 1, QImage::Format_RGB888);
    rear.fill(Qt::blue);
    const QImage both = PlaybackService::sideBySide(front, rear);
    ASSERT_EQ(both.size(), QSize(8, 2));
    EXPECT_EQ(both.pixelColor(3, 1), QColor(Qt::red));
    EXPECT_EQ(both.pixelColor(4, 0), QColor(Qt::blue));
    EXPECT_EQ(both.pixelColor(7, 1), QColor(Qt::blue));
}

TEST_F(PlaybackServiceTest, OneChannelHasNoSideBySideSnapshot)
{
    PlaybackService &playback = make();
    QTemporaryDir dir;
    play(oneChannel());
    playback.pause();
    EXPECT_TRUE(playback.saveSideBySideSnapshot(urlOf(dir.filePath("trip"))).isNull());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(PlaybackServiceTest, StepsStayWithinTheRecording)
{
    PlaybackService &playback = make();
    play(twoChannels());
    playback.pause();
    PlaybackManager *manager = playback.getplaybackManager();
    const double length = manager->playLength();
    ASSERT_GT(length, 1.5);

    playback.setPosition(1.5);
    ASSERT_TRUE(spinUntil([&] { return manager->getPosition() == 1.5; }));
    playback.backward();
    EXPECT_TRUE(spinUntil([&] { return manager->getPosition() == 0.0; })) << manager->getPosition();

    playback.setPosition(length - 1);
    ASSERT_TRUE(spinUntil([&] { return manager->getPosition() == length - 1; }));
    playback.foreward();
    EXPECT_TRUE(spinUntil([&] { return manager->getPosition() == length; })) << manager->getPosition();
}

TEST_F(PlaybackServiceTest, SnapshotNameIsTheRecordingStartPlusTheFrontFrameTime)
{
    PlaybackService &playback = make();
    EXPECT_TRUE(playback.snapShotFileName().isNull());
    // 200 frames a second, so one frame sits exactly at 12.345 s.
    const QString path = media::make("2018-03-01-09h-05m-30s_F_normal.mp4",
                                     media::testPicture(32, 18, 200) + QStringList{"-t", "13"} + media::h264(200));
    play(path);
    playback.pause();
    playback.setPosition(12.345);
    const QString expected = "snapshot_20180301090542345.jpg";
    EXPECT_TRUE(spinUntil([&] { return playback.snapShotFileName() == expected; })) << playback.snapShotFileName().toStdString();
}

TEST_F(PlaybackServiceTest, SnapshotsWriteOneJpegPerChannel)
{
    PlaybackService &playback = make();
    QTemporaryDir dir;
    const QUrl chosen = urlOf(dir.filePath("trip.x"));
    playback.snapShotWithPath(chosen);
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "no recording, no snapshot";

    play(twoChannels());
    playback.pause();
    ASSERT_TRUE(spinUntil([&] { return window.rear.drawn() > 0; }));
    playback.snapShotWithPath(chosen);
    for (const char *name : {"trip.front.jpg", "trip.rear.jpg"}) {
        QImageReader reader(dir.filePath(name));
        EXPECT_EQ(reader.format(), "jpeg") << name;
        EXPECT_EQ(reader.read().size(), QSize(320, 180)) << name;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(playback.saveSnapshot(1, urlOf(dir.filePath("nowhere/trip.x"))));

    // One extension comes off the chosen name, and only from the name.
    const struct {
        const char *chosen;
        const char *written;
    } names[] = {
        {"plain", "plain.front.jpg"},
        {"my.trip.png", "my.trip.front.jpg"},
        {".hidden", ".hidden.front.jpg"},
        {"dotted.dir/trip", "dotted.dir/trip.front.jpg"},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("dotted.dir"));
    for (const auto &name : names) {
        EXPECT_TRUE(playback.saveSnapshot(0, urlOf(dir.filePath(name.chosen)))) << name.chosen;
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name.written))) << name.chosen;
    }
}

TEST_F(PlaybackServiceTest, OneChannelSnapshotWritesOnlyTheFront)
{
    PlaybackService &playback = make();
    QTemporaryDir dir;
    play(oneChannel());
    playback.pause();
    playback.snapShotWithPath(urlOf(dir.filePath("trip")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"trip.front.jpg"});
}

TEST_F(PlaybackServiceTest, ForcedStopWhileStoppedClearsTheReadOuts)
{
    PlaybackService &playback = make();
    playback.stopWithIsForce(false);
    playback.waitUntilIdle();
    EXPECT_TRUE(window.read<std::vector<ViewerStatus>>([&] { return window.statuses; }).empty());
    EXPECT_EQ(window.front.disableCount(), 0);

    playback.stopWithIsForce(true);
    playback.waitUntilIdle();
    EXPECT_EQ(window.read<std::vector<ViewerStatus>>([&] { return window.statuses; }),
              std::vector<ViewerStatus>{ViewerStatus::load});
    EXPECT_EQ(window.graph.clears, 1);
    const auto readouts = window.read<std::vector<fakes::GsensorReport>>([&] { return window.gsensor; });
    ASSERT_EQ(readouts.size(), 1u);
    EXPECT_EQ(readouts[0].x, "0.0");
    EXPECT_EQ(readouts[0].y, "0.0");
    EXPECT_EQ(readouts[0].z, "0.0");
    EXPECT_EQ(readouts[0].progress, 0.0);
    EXPECT_EQ(window.front.disableCount(), 1);
    EXPECT_EQ(window.rear.disableCount(), 1);
}

// With nothing open, play must not leave the window claiming to play.
TEST_F(PlaybackServiceTest, PlayWithoutARecordingChangesNothing)
{
    PlaybackService &playback = make();
    playback.playAndPause();
    playback.waitUntilIdle();
    EXPECT_TRUE(window.read<std::vector<ViewerStatus>>([&] { return window.statuses; }).empty());
    EXPECT_EQ(playback.playStatus(), PlayStatus::stop);
    EXPECT_EQ(window.graph.inits, 0);
}

TEST_F(PlaybackServiceTest, CurrentFileMatchesTheUrlItWasOpenedWith)
{
    PlaybackService &playback = make();
    EXPECT_TRUE(playback.isCurentFileWithUrl(QUrl()));
    // A space in the name is percent-encoded in the URL and plain in the unit.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("my trips"));
    const QString path = dir.filePath("my trips/2024-05-01-10h-00m-00s_F_normal.mp4");
    ASSERT_TRUE(QFile::copy(oneChannel(), path));
    playback.openFileWithUrl(urlOf(path));
    playback.waitUntilIdle();
    EXPECT_TRUE(playback.isCurentFileWithUrl(urlOf(path)));
    EXPECT_FALSE(playback.isCurentFileWithUrl(urlOf(oneChannel())));
    EXPECT_FALSE(playback.isCurentFileWithUrl(QUrl()));
}

// A trip opened from its second recording: the range, the position and the telemetry are the
// trip's, every recording of it is current, and the rear view is off while the recording that
// plays has no rear and on again once playback is back in one that has.
TEST_F(PlaybackServiceTest, ATripPlaysAsOneFromTheRecordingAskedFor)
{
    PlaybackService &playback = make();
    const QString withRear = twoChannels(2);
    const QString frontOnly = withTelemetry();
    ASSERT_FALSE(withRear.isEmpty());
    ASSERT_FALSE(frontOnly.isEmpty());
    playback.openTripWithUrls({urlOf(withRear), urlOf(frontOnly)}, 1);
    playback.playAndPause();
    playback.waitUntilIdle();
    ASSERT_TRUE(spinUntil([&] { return window.front.drawn() > 0; }));

    PlaybackManager *manager = playback.getplaybackManager();
    EXPECT_NEAR(manager->playLength(), 4.0, 0.01);
    EXPECT_GE(manager->getPosition(), 2.0);
    EXPECT_EQ(playback.startOfRecording(urlOf(withRear)), std::optional<double>(0.0));
    ASSERT_TRUE(playback.startOfRecording(urlOf(frontOnly)));
    EXPECT_NEAR(*playback.startOfRecording(urlOf(frontOnly)), 2.0, 0.01);
    EXPECT_FALSE(playback.startOfRecording(urlOf(oneChannel())));
    EXPECT_TRUE(playback.isCurentFileWithUrl(urlOf(withRear)));
    EXPECT_TRUE(playback.isCurentFileWithUrl(urlOf(frontOnly)));
    EXPECT_TRUE(PlaybackService::unitHasUrl(*playback.playingFileUnit(), urlOf(frontOnly)));
    EXPECT_TRUE(PlaybackService::unitHasUrl(*playback.currentFileUnit(), urlOf(withRear)));
    {
        std::lock_guard<std::mutex> lock(window.graph._lock);
        EXPECT_EQ(window.graph.initSamples, 8) << "the first recording has none, the second eight";
    }
    EXPECT_TRUE(spinUntil([&] { return !window.rear.isOn(); }));

    playback.pause();
    playback.setPosition(0.5);
    playback.waitUntilIdle();
    EXPECT_TRUE(spinUntil([&] { return PlaybackService::unitHasUrl(*playback.playingFileUnit(), urlOf(withRear)); }));
    EXPECT_TRUE(spinUntil([&] { return window.rear.isOn(); }));
    EXPECT_TRUE(spinUntil([&] {
        const std::vector<double> times = window.rear.drawnTimes();
        return !times.empty() && times.back() < 1.0;
    })) << "the rear shows the first recording's pictures again";
}

// The G-sensor read-out takes its time from the trip clock and the start of the recording the
// position falls in: a recording without telemetry reads nothing, and the next one's samples
// cover its own length, not a share of the lists laid end to end.
TEST_F(PlaybackServiceTest, ReadOutsTakeTheirTimeFromTheTripClockAndEachRecordingsStart)
{
    PlaybackService &playback = make();
    const QString withRear = twoChannels(2);
    const QString frontOnly = withTelemetry();
    ASSERT_FALSE(withRear.isEmpty());
    ASSERT_FALSE(frontOnly.isEmpty());
    RecFileManager own;
    own.parseUserData(frontOnly, QDateTime());
    const QList<UserDataPtr> samples = own.getUserData_GSensor().value_or(QList<UserDataPtr>());
    ASSERT_EQ(samples.size(), 8);
    const auto lastX = [&] {
        return window.read<QString>([&] { return window.gsensor.empty() ? QString() : window.gsensor.back().x; });
    };

    playback.openTripWithUrls({urlOf(withRear), urlOf(frontOnly)}, 0);
    playback.playAndPause();
    playback.pause();
    playback.setPosition(3.0);
    playback.waitUntilIdle();
    // 1 s into the second recording of 2 s: its fifth sample of eight.
    EXPECT_TRUE(spinUntil([&] { return lastX() == samples[4]->getGsenX(); }, 10000)) << "reads " << lastX().toStdString();
    const size_t reports = window.read<size_t>([&] { return window.gsensor.size(); });
    playback.setPosition(1.0);
    playback.waitUntilIdle();
    ASSERT_TRUE(spinUntil([&] { return std::fabs(playback.getplaybackManager()->getPosition() - 1.0) < 0.05; }));
    spinFor(300);
    // The first recording has no telemetry: nothing new to read out.
    EXPECT_EQ(window.read<size_t>([&] { return window.gsensor.size(); }), reports);
}

// A copy of a fixture under the name of a recording started at another time.
QString copyAs(const QString &path, const QString &name)
{
    const QString copy = media::folder().filePath(name);
    if (path.isEmpty() || (!QFileInfo::exists(copy) && !QFile::copy(path, copy)))
        return {};
    return copy;
}

// The graph, the lane and the seek bar's event markers take their places from the trip clock: a
// trip whose second recording (the one with telemetry, an event recording) starts 3 s after the
// first ends and whose third overlaps it by a second plays them one after the other, so the
// second's samples fill the middle third and its event marks 2 s, not the 5 s of the wall clock.
TEST_F(PlaybackServiceTest, TheTraceTheLaneAndTheEventMarkersStandOnTheTripClock)
{
    PlaybackService &playback = make();
    const QString first = copyAs(oneChannel(), "2024-05-04-10h-00m-00s_F_normal.mp4");
    const QString event = copyAs(withTelemetry(), "2024-05-04-10h-00m-05s_F_event.mp4");
    const QString third = copyAs(oneChannel(), "2024-05-04-10h-00m-06s_F_normal.mp4");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(event.isEmpty());
    ASSERT_FALSE(third.isEmpty());
    playback.openTripWithUrls({urlOf(first), urlOf(event), urlOf(third)}, 0);
    playback.playAndPause();
    playback.pause();
    playback.waitUntilIdle();

    const QVector<ClockSpan> spans = playback.clockSpans();
    ASSERT_EQ(spans.size(), 3);
    const double length = playback.getplaybackManager()->playLength();
    EXPECT_NEAR(length, 6.0, 0.05);
    const double eventStart = spans[1].start;
    EXPECT_NEAR(eventStart, 2.0, 0.05);
    EXPECT_EQ(spans[1].recTime, QDateTime(QDate(2024, 5, 4), QTime(10, 0, 5)));

    const auto inSecondThird = [&](const TelemetryTrack &track) {
        const double from = eventStart / length;
        const double to = spans[2].start / length;
        for (int i = 0; i < track.size(); ++i) {
            if (!(track[i].place > from && track[i].place < to) || track[i].joined != (i > 0))
                return false;
        }
        return true;
    };
    {
        std::lock_guard<std::mutex> lock(window.graph._lock);
        ASSERT_EQ(window.graph.track.size(), 8);
        EXPECT_TRUE(inSecondThird(window.graph.track));
        // The fifth sample of eight covers [1, 1.25) s into its recording.
        EXPECT_DOUBLE_EQ(window.graph.track[4].place, (eventStart + spans[1].length * 4.5 / 8) / length);
    }
    {
        std::lock_guard<std::mutex> lock(window.lane._lock);
        ASSERT_EQ(window.lane.track.size(), 4);
        EXPECT_TRUE(inSecondThird(window.lane.track));
    }

    const QVector<Media> list = {Media(urlOf(first)), Media(urlOf(event)), Media(urlOf(third)),
                                 Media(urlOf(media::folder().filePath("2024-05-04-10h-00m-07s_F_event.mp4")))};
    QList<double> events;
    for (const SeekMarker &marker : findSeekMarkers(playback.telemetryMarkers(), list, spans)) {
        if (marker.kind == SeekMarker::Kind::event)
            events.append(marker.seconds);
    }
    ASSERT_EQ(events.size(), 2);
    EXPECT_DOUBLE_EQ(events[0], eventStart);
    EXPECT_DOUBLE_EQ(events[1], spans[2].start + 1.0) << "a second into the third recording";
}

// Pictures handed over just before a stop must never reach a view once the recording that owns
// them is closed: the next recording's views are enabled before the routing timer runs again.
TEST_F(PlaybackServiceTest, StopAndOpenWhilePicturesAreInFlight)
{
    PlaybackService &playback = make();
    const QString first = twoChannels(2);
    const QString second = twoChannels(3);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    for (int round = 0; round < 12; ++round) {
        const size_t before = window.front.drawn();
        playback.openFileWithUrl(urlOf(round % 2 ? second : first));
        playback.playAndPause();
        ASSERT_TRUE(spinUntil([&] { return window.front.drawn() >= before + 2; })) << "round " << round;
        // The main thread is busy for a while, as while the window waits for its background
        // stop: pictures keep being handed over but are not routed.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        if (round % 2)
            std::thread([&] { playback.stopWithIsForce(true); }).join();
        else
            playback.stopWithIsForce(true);
    }
    for (int channel : window.front.drawnChannels())
        EXPECT_EQ(channel, 0);
    for (int channel : window.rear.drawnChannels())
        EXPECT_EQ(channel, 1);
}

// Opens asked for faster than they can be carried out, from the caller's thread, which never
// waits: only the last one plays. A recording that cannot be opened leaves nothing open, the
// views off and the status at load, and the request after it works.
TEST_F(PlaybackServiceTest, QuickOpensPlayTheLastAndAFailedOneLeavesItStopped)
{
    PlaybackService &playback = make();
    const QString first = twoChannels(2);
    const QString second = twoChannels(3);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    for (int i = 0; i < 8; ++i) {
        playback.openFileWithUrl(urlOf(i % 2 ? second : first));
        playback.playAndPause();
        playback.setPosition(0.5);
    }
    playback.openFileWithUrl(urlOf(second));
    playback.playAndPause();
    playback.waitUntilIdle();
    EXPECT_TRUE(playback.isCurentFileWithUrl(urlOf(second)));
    EXPECT_EQ(playback.playStatus(), PlayStatus::play);
    EXPECT_NEAR(playback.getplaybackManager()->playLength(), 3.0, 0.1);
    EXPECT_LT(playback.getplaybackManager()->getPosition(), 0.5) << "the seeks were for recordings replaced";

    QFile broken(media::folder().filePath("2024-05-09-10h-00m-00s_F_normal.mp4"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    playback.openFileWithUrl(urlOf(broken.fileName()));
    playback.playAndPause();
    playback.waitUntilIdle();
    EXPECT_EQ(playback.playStatus(), PlayStatus::stop);
    EXPECT_FALSE(playback.currentFileUnit());
    EXPECT_EQ(window.read<ViewerStatus>([&] { return window.statuses.back(); }), ViewerStatus::load);
    // The views show the logo, not the last picture of the recording before.
    EXPECT_FALSE(window.front.isOn());
    EXPECT_FALSE(window.rear.isOn());

    const size_t before = window.front.drawn();
    playback.openFileWithUrl(urlOf(first));
    playback.playAndPause();
    EXPECT_TRUE(spinUntil([&] { return window.front.drawn() > before + 5; }));
    EXPECT_EQ(window.read<ViewerStatus>([&] { return window.statuses.back(); }), ViewerStatus::playing);
}

}  // namespace
