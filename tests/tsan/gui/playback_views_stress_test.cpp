#include "GlDriver.h"
#include "PlaybackScreen.h"
#include "PlaybackService.h"
#include "PlaybackServiceFakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

// The playback service with the real views on screen: two OpenGL video views and the G-sensor
// graph, with every request the window makes coming in random order for about half a minute,
// stops on another thread while pictures are on their way to the views, and a new recording
// opened while one plays the way the window does it.
namespace {

using Clock = std::chrono::steady_clock;
using namespace onscreen;

constexpr auto kRunFor = std::chrono::seconds(30);
constexpr int kFewestCycles = 6;
constexpr int kMostCycles = 200;
// Long, for a machine busy with other work and a sanitizer in the way.
constexpr int kPatienceMs = 30000;

struct Recording {
    const char *name;
    double length;
    bool hasRear;
};

// From the sample card: MP4 pairs, a front-only recording and an AVI pair.
const Recording kRecordings[] = {
    {"2018-03-01-09h-05m-30s_F_normal.mp4", 20, true},
    {"2018-03-01-09h-05m-50s_F_normal.mp4", 5, true},
    {"2018-03-01-09h-06m-00s_F_event.mp4", 6, true},
    {"2018-03-01-09h-06m-06s_F_normal.mp4", 4, false},
    {"2018-03-01-10h-15m-00s_F_normal.avi", 4, true},
};

using fakes::spinFor;
using fakes::spinUntil;

class PlaybackViewsStressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("ALSOFT_DRIVERS", "null");
        static int argc = 1;
        static char name[] = "playback_views_stress_test";
        static char *argv[] = {name, nullptr};
        _application = new QApplication(argc, argv);
        (void)glDriverKept;
    }

    // Gone before the program's exit, which would be too late for the platform's connections.
    static void TearDownTestSuite()
    {
        delete _application;
        _application = nullptr;
    }

    void SetUp() override
    {
        const QString card = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
        _record = QDir(card + QStringLiteral("/Record"));
        if (card.isEmpty() || !_record.exists())
            GTEST_SKIP() << "TANDEM_SAMPLE_CARD does not hold a card";
        ASSERT_TRUE(_shots.isValid());
        _screen.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_screen.window));
        _playback = std::make_unique<PlaybackService>(&_screen);
    }

    void TearDown() override
    {
        _playback.reset();
    }

    PlayStatus status() const { return _playback->playStatus(); }
    PlaybackManager &manager() { return *_playback->getplaybackManager(); }

    void setPictureAdjustments(int bright, int contrast)
    {
        manager().SetBright(bright);
        manager().SetContrast(contrast);
        _asRecorded = bright == 0 && contrast == 0;
    }

    QUrl urlOf(const Recording &recording) const
    {
        return QUrl::fromLocalFile(_record.filePath(QString::fromLatin1(recording.name)));
    }

    // Waits until each view that shows a channel has been handed this many more pictures.
    bool morePictures(int count)
    {
        const int front = _screen.frontTally.drawn;
        const int rear = _screen.rearTally.drawn;
        const bool withRear = _current && _current->hasRear;
        return spinUntil([&] {
            return _screen.frontTally.drawn >= front + count && (!withRear || _screen.rearTally.drawn >= rear + count);
        });
    }

    // The recording has this much left to play, at the clock of the last report.
    bool hasLeft(double seconds) { return manager().getPosition() < _current->length - seconds; }

    void open(const Recording &recording)
    {
        _playback->openFileWithUrl(urlOf(recording));
        _playback->waitUntilIdle();
        _current = &recording;
        // Each recording starts with its pictures as recorded, so the views' colours can be checked.
        setPictureAdjustments(0, 0);
        ASSERT_TRUE(_playback->isCurentFileWithUrl(urlOf(recording)));
        EXPECT_TRUE(_screen.front.isDisplayOn());
        EXPECT_TRUE(_screen.rear.isDisplayOn());
        EXPECT_NEAR(_screen.rangeMax(), recording.length, 0.2);
        EXPECT_NEAR(manager().playLength(), recording.length, 0.2);
        _playback->playAndPause();
        _playback->waitUntilIdle();
        ASSERT_EQ(status(), PlayStatus::play);
        EXPECT_EQ(_screen.status(), ViewerStatus::playing);
        EXPECT_TRUE(spinUntil([&] { return _screen.graph.isTraceLoaded(); }));
        EXPECT_EQ(_screen.rear.isDisplayOn(), recording.hasRear);
        ASSERT_TRUE(morePictures(3)) << recording.name << ": " << stateNow();
    }

    // Where playback stands, for a failure's message.
    std::string stateNow()
    {
        return "status " + std::to_string(int(status())) + ", manager status " + std::to_string(manager().playStatus())
            + ", at " + std::to_string(manager().getPosition()) + " of " + std::to_string(manager().playLength())
            + ", " + std::to_string(manager().decoderCount()) + " decoders, pictures drawn "
            + std::to_string(_screen.frontTally.drawn) + " front " + std::to_string(_screen.rearTally.drawn)
            + " rear, views on " + std::to_string(_screen.front.isDisplayOn()) + std::to_string(_screen.rear.isDisplayOn());
    }

    // What the window does on a double click while a recording plays: the stop on its
    // background queue, then the opening on the main queue.
    void openWhilePlaying(const Recording &recording)
    {
        std::atomic<bool> queued{false};
        std::thread background([&] {
            _playback->stopWithIsForce(true);
            _playback->waitUntilIdle();
            queued = true;
        });
        ASSERT_TRUE(spinUntil([&] { return queued.load(); }));
        background.join();
        ++_stopsElsewhere;
        ASSERT_EQ(status(), PlayStatus::stop);
        open(recording);
    }

    // Stops on another thread while this one keeps routing and drawing pictures, and, if asked,
    // keeps making requests of a recording that is being closed, as a window may.
    void stopElsewhere(bool withRequests)
    {
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            _playback->stopWithIsForce(true);
            _playback->waitUntilIdle();
            done = true;
        });
        std::mt19937 random(_random());
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < kPatienceMs) {
            if (withRequests) {
                switch (random() % 5) {
                case 0:
                    _playback->setPosition(double(random() % 3000) / 1000.0);
                    break;
                case 1:
                    manager().SetBright(0);
                    break;
                case 2:
                    _playback->snapShotFileName();
                    break;
                case 3:
                    _playback->saveSnapshot(int(random() % 2), QUrl::fromLocalFile(_shots.filePath("during-stop.jpg")));
                    break;
                default:
                    _playback->backward();
                    break;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        stopper.join();
        ++_stopsElsewhere;
        ASSERT_EQ(status(), PlayStatus::stop);
        EXPECT_EQ(_screen.status(), ViewerStatus::load);
        EXPECT_FALSE(_screen.front.isDisplayOn());
        EXPECT_FALSE(_screen.rear.isDisplayOn());
        EXPECT_EQ(_screen.gsensorX(), QStringLiteral("0.0"));
        // A snapshot taken while the recording closed is written whole or not at all.
        for (const char *suffix : {"front", "rear"}) {
            const QString path = _shots.filePath(QStringLiteral("during-stop.%1.jpg").arg(QLatin1String(suffix)));
            if (QFileInfo::exists(path)) {
                EXPECT_EQ(QImage(path).size(), QSize(kPictureWidth, kPictureHeight)) << path.toStdString();
                QFile::remove(path);
            }
        }
        // The graph is cleared on the main thread, after the stop has returned.
        EXPECT_TRUE(spinUntil([&] { return !_screen.graph.isTraceLoaded(); }));
        // Both views go back to the logo.
        EXPECT_TRUE(spinUntil([&] {
            return whatIsShown(_screen.front.grabFramebuffer()) == Shown::logo
                && whatIsShown(_screen.rear.grabFramebuffer()) == Shown::logo;
        }));
        _current = nullptr;
    }

    // Each view shows its own channel, or the logo when the recording has none for it.
    void expectEachViewShowsItsChannel()
    {
        if (_screen.front.zoomInfo().zoom != 1)
            _screen.front.mouseUp(2);
        if (_screen.rear.zoomInfo().zoom != 1)
            _screen.rear.mouseUp(2);
        const Shown rear = _current->hasRear ? Shown::rear : Shown::logo;
        EXPECT_TRUE(spinUntil([&] {
            return whatIsShown(_screen.front.grabFramebuffer()) == Shown::front
                && whatIsShown(_screen.rear.grabFramebuffer()) == rear;
        })) << _current->name << ": front" << edges(_screen.front.grabFramebuffer()) << ", rear"
            << edges(_screen.rear.grabFramebuffer());
    }

    void seekWhilePlaying()
    {
        if (status() != PlayStatus::play)
            _playback->playAndPause();
        _playback->waitUntilIdle();
        ASSERT_EQ(status(), PlayStatus::play);
        const double target = std::uniform_real_distribution<double>(0, _current->length - 1.5)(_random);
        _playback->setPosition(target);
        // The clock is set to the target once the decoders have taken the seek up.
        EXPECT_TRUE(spinUntil([&] {
            const double position = manager().getPosition();
            return position >= target - 0.05 && position < target + 1.5;
        })) << "at " << manager().getPosition() << " after a seek to " << target;
        EXPECT_TRUE(morePictures(3));
        EXPECT_EQ(status(), PlayStatus::play);
    }

    // Paused a good while before the end, so both channels have a queued picture to lend.
    void pauseWithPicturesQueued()
    {
        if (status() != PlayStatus::play)
            _playback->playAndPause();
        _playback->waitUntilIdle();
        const double target = std::uniform_real_distribution<double>(0, _current->length - 3)(_random);
        _playback->setPosition(target);
        ASSERT_TRUE(morePictures(2));
        _playback->pause();
        _playback->waitUntilIdle();
        ASSERT_EQ(status(), PlayStatus::pause);
        EXPECT_EQ(_screen.status(), ViewerStatus::playing);
        // The paused state keeps showing its queued pictures to both views.
        ASSERT_TRUE(morePictures(3));
        // The clock stands still; a pass that was under way when the pause came has long ended.
        spinFor(50);
        const double paused = manager().getPosition();
        spinFor(100);
        EXPECT_EQ(manager().getPosition(), paused);
    }

    void seekWhilePaused()
    {
        pauseWithPicturesQueued();
        if (HasFatalFailure())
            return;
        const double target = std::uniform_real_distribution<double>(0, _current->length - 2)(_random);
        _playback->setPosition(target);
        EXPECT_TRUE(spinUntil([&] { return std::abs(manager().getPosition() - target) < 1e-9; }))
            << "at " << manager().getPosition() << " after a seek to " << target;
        // The picture at the target is lent to the views while still paused.
        EXPECT_TRUE(morePictures(3));
        EXPECT_EQ(status(), PlayStatus::pause);
        EXPECT_EQ(manager().getPosition(), target);
        resume();
    }

    void resume()
    {
        ASSERT_EQ(status(), PlayStatus::pause);
        _playback->playAndPause();
        _playback->waitUntilIdle();
        EXPECT_EQ(status(), PlayStatus::play);
        EXPECT_EQ(_screen.status(), ViewerStatus::playing);
    }

    void pauseAndResume()
    {
        pauseWithPicturesQueued();
        if (HasFatalFailure())
            return;
        spinFor(int(_random() % 200));
        resume();
        if (hasLeft(0.5)) {
            EXPECT_TRUE(morePictures(2));
        }
    }

    void changeSpeed()
    {
        static const double speeds[] = {0.5, 0.75, 1.0, 1.5, 2.0};
        manager().setPlaybackSpeed(speeds[_random() % 5]);
        if (status() == PlayStatus::play && hasLeft(1.5)) {
            EXPECT_TRUE(morePictures(2));
        }
    }

    void adjustPicture()
    {
        setPictureAdjustments(int(_random() % 61) - 30, int(_random() % 61) - 30);
        if (status() == PlayStatus::play && hasLeft(1.5)) {
            EXPECT_TRUE(morePictures(2));
        }
    }

    void flip()
    {
        VideoOpenGLView &view = _random() % 2 ? _screen.front : _screen.rear;
        const int64_t bit = 1 + int64_t(_random() % 2);
        const int64_t before = view.flip();
        view.setFlip(bit);
        EXPECT_EQ(view.flip(), before ^ bit);
    }

    void zoom()
    {
        VideoOpenGLView &view = _random() % 2 ? _screen.front : _screen.rear;
        const int64_t before = view.zoomInfo().zoom;
        view.mouseUp(2);
        EXPECT_EQ(view.zoomInfo().zoom, before == 1 ? 4 : 1);
    }

    // Files written for a snapshot named base: one per channel, each a whole picture of its
    // channel. Returns how many were written.
    int checkSnapshots(const QString &base, bool required)
    {
        int written = 0;
        for (int channel = 0; channel < (_current->hasRear ? 2 : 1); ++channel) {
            const QString path = base + (channel == 0 ? QStringLiteral(".front.jpg") : QStringLiteral(".rear.jpg"));
            if (!QFileInfo::exists(path)) {
                EXPECT_FALSE(required) << "no " << path.toStdString();
                continue;
            }
            ++written;
            const QImage picture(path);
            EXPECT_EQ(picture.size(), QSize(kPictureWidth, kPictureHeight)) << path.toStdString();
            if (_asRecorded) {
                EXPECT_EQ(whatIsShown(picture), channel == 0 ? Shown::front : Shown::rear) << path.toStdString();
            }
        }
        return written;
    }

    // As the window does it: paused, so the queued pictures stay put while they are copied.
    void snapshotPaused()
    {
        const bool playing = status() == PlayStatus::play;
        pauseWithPicturesQueued();
        if (HasFatalFailure())
            return;
        const QString name = _playback->snapShotFileName();
        EXPECT_TRUE(name.startsWith(QStringLiteral("snapshot_20180301"))) << name.toStdString();
        EXPECT_TRUE(name.endsWith(QStringLiteral(".jpg"))) << name.toStdString();
        const QString base = _shots.filePath(QStringLiteral("paused%1").arg(++_shotCount));
        _playback->snapShotWithPath(QUrl::fromLocalFile(base + QStringLiteral(".jpg")));
        _snapshots += checkSnapshots(base, true);
        if (playing)
            resume();
    }

    // Straight from the service while the play thread hands pictures on and the decoders refill
    // the records the views give back.
    void snapshotPlaying()
    {
        if (status() != PlayStatus::play)
            return;
        _playback->snapShotFileName();
        const QString base = _shots.filePath(QStringLiteral("playing%1").arg(++_shotCount));
        _playback->snapShotWithPath(QUrl::fromLocalFile(base + QStringLiteral(".jpg")));
        _snapshots += checkSnapshots(base, false);
    }

    void playToTheEnd()
    {
        if (status() == PlayStatus::pause)
            resume();
        const int ends = _screen.ends;
        manager().setPlaybackSpeed(2.0);
        _playback->setPosition(std::max(0.0, _current->length - 1.0));
        EXPECT_TRUE(spinUntil([&] { return _screen.ends > ends; })) << _current->name;
        // The end is reported while the manager goes on playing nothing until it is stopped.
        EXPECT_EQ(status(), PlayStatus::play);
        ++_endsSeen;
    }

    void randomStep()
    {
        switch (_random() % 11) {
        case 0:
        case 1:
            return seekWhilePlaying();
        case 2:
            return seekWhilePaused();
        case 3:
            return pauseAndResume();
        case 4:
            return changeSpeed();
        case 5:
            return adjustPicture();
        case 6:
            return flip();
        case 7:
            return zoom();
        case 8:
            return snapshotPaused();
        case 9:
            return snapshotPlaying();
        default:
            return _random() % 3 == 0 ? playToTheEnd() : spinFor(int(_random() % 300));
        }
    }

    static inline QApplication *_application = nullptr;
    Screen _screen;
    std::unique_ptr<PlaybackService> _playback;
    QDir _record;
    QTemporaryDir _shots;
    std::mt19937 _random{20240611};
    const Recording *_current = nullptr;
    bool _asRecorded = true;
    int _shotCount = 0;
    int _snapshots = 0;
    int _stopsElsewhere = 0;
    int _endsSeen = 0;
};

TEST_F(PlaybackViewsStressTest, EveryRequestWithTheViewsOnScreen)
{
    const Clock::time_point start = Clock::now();
    int cycles = 0;
    for (; cycles < kMostCycles && (cycles < kFewestCycles || Clock::now() - start < kRunFor); ++cycles) {
        const Recording &next = kRecordings[cycles % std::size(kRecordings)];
        if (_current)
            openWhilePlaying(next);
        else
            open(next);
        ASSERT_FALSE(HasFatalFailure()) << "cycle " << cycles;
        expectEachViewShowsItsChannel();

        const int steps = 3 + int(_random() % 7);
        for (int step = 0; step < steps; ++step) {
            randomStep();
            ASSERT_FALSE(HasFatalFailure()) << "cycle " << cycles << ", step " << step;
            spinFor(int(_random() % 80));
        }
        manager().setPlaybackSpeed(1.0);
        // Every other recording is left playing for the next to replace.
        if (cycles % 2 == 0) {
            stopElsewhere(_random() % 2 == 0);
            ASSERT_FALSE(HasFatalFailure()) << "cycle " << cycles;
        }
    }
    if (_current)
        stopElsewhere(true);

    EXPECT_GE(cycles, kFewestCycles);
    EXPECT_GT(_screen.frontTally.drawn, 10 * cycles);
    EXPECT_GT(_screen.rearTally.drawn, 5 * cycles);
    EXPECT_EQ(_screen.frontTally.strays, 0);
    EXPECT_EQ(_screen.rearTally.strays, 0);
    EXPECT_EQ(_screen.frontTally.unclaimed, 0);
    EXPECT_EQ(_screen.rearTally.unclaimed, 0);
    EXPECT_GT(_screen.gsensorReports(), 0);
    EXPECT_GT(_snapshots, 0);
    EXPECT_GT(_stopsElsewhere, cycles / 2);
    std::printf("%d cycles in %.1f s: %d front and %d rear pictures, %d snapshot files, %d ends, %d GPS fixes\n",
                cycles, std::chrono::duration<double>(Clock::now() - start).count(), _screen.frontTally.drawn.load(),
                _screen.rearTally.drawn.load(), _snapshots, _endsSeen, _screen.gpsReports());
}

// A long trip with the real views: recordings with and without a rear one after the other, seeks
// across the recordings, frame steps, pauses and snapshots while the rear view goes off and on,
// and the trip left to play over its cuts in between.
TEST_F(PlaybackViewsStressTest, ALongTripWithSeeksStepsAndTheRearViewGoingOffAndOn)
{
    const Recording *chain[] = {&kRecordings[1], &kRecordings[3], &kRecordings[2], &kRecordings[3]};
    QList<QUrl> urls;
    double length = 0;
    for (int i = 0; i < 12; ++i) {
        urls.push_back(urlOf(*chain[i % 4]));
        length += chain[i % 4]->length;
    }
    _playback->openTripWithUrls(urls, 0);
    _playback->playAndPause();
    _playback->waitUntilIdle();
    ASSERT_EQ(status(), PlayStatus::play);
    EXPECT_NEAR(manager().playLength(), length, 0.5);
    ASSERT_TRUE(spinUntil([&] { return _screen.frontTally.drawn > 3; }));

    const Clock::time_point start = Clock::now();
    int requests = 0;
    int rearOff = 0;
    while (Clock::now() - start < std::chrono::seconds(25)) {
        switch (_random() % 6) {
        case 0:
            _playback->setPosition(std::uniform_real_distribution<double>(0, length - 1)(_random));
            break;
        case 1:
            _playback->stepFrames(int(_random() % 7) - 3);
            break;
        case 2:
            _playback->playAndPause();
            break;
        case 3:
            _playback->saveSnapshot(int(_random() % 2), QUrl::fromLocalFile(_shots.filePath("trip.jpg")));
            _playback->snapShotFileName();
            break;
        case 4:
            // Playing over a cut: shortly before the next recording.
            if (status() == PlayStatus::pause)
                _playback->playAndPause();
            _playback->setPosition(std::max(0.0, manager().partStarts().at(1 + _random() % 11) - 0.3));
            break;
        default:
            break;
        }
        ++requests;
        spinFor(int(_random() % 400));
        rearOff += _screen.rear.isDisplayOn() ? 0 : 1;
        const RecFileUnitPtr playing = _playback->playingFileUnit();
        ASSERT_TRUE(playing);
    }
    _playback->stopWithIsForce(true);
    _playback->waitUntilIdle();
    EXPECT_EQ(status(), PlayStatus::stop);
    EXPECT_GT(rearOff, 0) << "the rear view was off for the recordings without a rear";
    EXPECT_EQ(_screen.frontTally.strays, 0);
    EXPECT_EQ(_screen.rearTally.strays, 0);
    EXPECT_EQ(_screen.frontTally.unclaimed, 0);
    EXPECT_EQ(_screen.rearTally.unclaimed, 0);
    std::printf("%d requests over a trip of 12: %d front and %d rear pictures\n", requests,
                _screen.frontTally.drawn.load(), _screen.rearTally.drawn.load());
}

}  // namespace
