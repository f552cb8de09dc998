#include "MediaFixtures.h"
#include "PlaybackManager.h"
#include "RecordingDelegate.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

RecFileUnitPtr unitFor(const QString &front, const QString &rear = {})
{
    auto unit = std::make_shared<RecFileUnit>();
    unit->setFilePath(front);
    unit->setSubfilePath(rear);
    unit->setRecTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    return unit;
}

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Player {
    PlaybackManager manager;
    RecordingDelegate delegate;

    explicit Player(const RecFileUnitPtr &unit)
    {
        manager.setDelegate(&delegate);
        EXPECT_EQ(manager.openFile(unit), 0);
    }
    ~Player() { manager.closeFile(); }
};

TEST(PlaybackManager, ShowsBothChannelsInStepAndReportsTheEnd)
{
    Player player(unitFor(media::frontWithSound(), media::rearSilent()));
    EXPECT_EQ(player.manager.decoderCount(), 2);
    EXPECT_NEAR(player.manager.playLength(), 2.0, 0.05);
    ASSERT_EQ(player.manager.playFile(), 0);
    EXPECT_EQ(player.manager.playFile(), 1) << "already playing";
    ASSERT_TRUE(player.delegate.waitFor(10, [&] { return player.delegate.endsCopy().size() >= 3; }));
    player.manager.stopFile();

    const auto shown = player.delegate.shownCopy();
    // On a busy machine a picture the clock has passed is skipped and counted, never shown late.
    std::map<double, Clock::time_point> front, rear;
    for (const auto &s : shown)
        (s.channel == 0 ? front : rear).emplace(s.dpts, s.at);
    ASSERT_EQ(front.size() + size_t(player.manager.droppedFrames(0)), 60u);
    ASSERT_EQ(rear.size() + size_t(player.manager.droppedFrames(1)), 60u);
    EXPECT_GE(front.size(), 45u) << "skipping is the exception";
    double worst = 0;
    int pairs = 0;
    for (const auto &[time, at] : front) {
        const auto other = rear.find(time);
        if (other == rear.end())
            continue;
        worst = std::max(worst, std::abs(ms(at, other->second)));
        ++pairs;
    }
    EXPECT_GE(pairs, 40);
    EXPECT_LT(worst, 40) << "pictures with the same time are handed over together";
    const auto first = front.begin();
    const auto last = std::prev(front.end());
    EXPECT_NEAR(ms(first->second, last->second), (last->first - first->first) * 1000, 250) << "in real time";
    EXPECT_GT(player.delegate.soundCount(), 80);

    const auto ends = player.delegate.endsCopy();
    EXPECT_NEAR(ms(last->second, ends[0]), 500, 250);
    EXPECT_NEAR(ms(ends[0], ends[1]), 200, 150);
    EXPECT_NEAR(ms(ends[1], ends[2]), 200, 150);
    EXPECT_EQ(player.manager.playStatus(), 0);
}

TEST(PlaybackManager, PauseShowsTheSameFrameAgainAndResumesFromIt)
{
    Player player(unitFor(media::frontWithSound(), media::rearSilent()));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.delegate.shownCopy().size() >= 20; }));
    player.manager.pauseFile();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t before = player.delegate.shownCopy().size();
    const double position = player.manager.getPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto shown = player.delegate.shownCopy();
    EXPECT_EQ(player.manager.getPosition(), position);
    ASSERT_GE(shown.size(), before + 8) << "each channel's picture is shown again every 0.05 s";
    for (size_t i = before; i < shown.size(); ++i) {
        if (shown[i].channel == 0) {
            EXPECT_GT(shown[i].dpts, position) << "the head waiting to be shown, not a new one";
        }
        EXPECT_EQ(shown[i].dpts, shown[before].dpts);
    }
    player.manager.resumeFile();
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.getPosition() > position + 0.2; }));
    EXPECT_NEAR(player.manager.getPosition(), shown[before].dpts + 0.2, 0.1);
}

// A pause or resume that comes after a stop (the user's click racing a stop on another thread)
// finds nothing playing: the manager stays stopped and plays again when asked.
TEST(PlaybackManager, PauseOrResumeWhileStoppedLeavesItStopped)
{
    Player player(unitFor(media::frontWithSound(), media::rearSilent()));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return !player.delegate.shownCopy().empty(); }));
    player.manager.stopFile();
    player.manager.pauseFile();
    EXPECT_EQ(player.manager.playStatus(), 0);
    player.manager.resumeFile();
    EXPECT_EQ(player.manager.playStatus(), 0);

    const size_t before = player.delegate.shownCopy().size();
    ASSERT_EQ(player.manager.playFile(), 0);
    EXPECT_EQ(player.manager.playStatus(), 1);
    EXPECT_TRUE(player.delegate.waitFor(5, [&] { return player.delegate.shownCopy().size() > before; }));
    player.manager.resumeFile();
    EXPECT_EQ(player.manager.playStatus(), 1) << "a resume while playing changes nothing";
}

TEST(PlaybackManager, SeekWhilePausedShowsTheTargetAndStaysPaused)
{
    Player player(unitFor(media::frontWithSound(), media::rearSilent()));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.delegate.shownCopy().size() >= 6; }));
    player.manager.pauseFile();
    // The play thread takes the pause on its next pass; seek only once it is really paused.
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.playStatus() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    player.manager.setPosition(1.5);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] {
        const auto shown = player.delegate.shownCopy();
        return !shown.empty() && shown.back().dpts >= 1.5;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto shown = player.delegate.shownCopy();
    EXPECT_NEAR(shown.back().dpts, 1.5, 0.034);
    EXPECT_EQ(player.manager.playStatus(), 2);
    EXPECT_EQ(player.manager.getPosition(), 1.5);
}

TEST(PlaybackManager, DoubleSpeedPlaysItsSoundStretchedAndEndsOnTime)
{
    Player player(unitFor(media::frontWithSound(), media::rearSilent()));
    player.manager.setPlaybackSpeed(2.0);
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(10, [&] { return !player.delegate.endsCopy().empty(); }))
        << "the sound left over would hold the end back";
    const auto shown = player.delegate.shownCopy();
    // Off 1x the sound goes through the tempo filter rather than being dropped.
    EXPECT_GT(player.delegate.soundCount(), 0);
    EXPECT_TRUE(player.manager.soundStretched());
    EXPECT_NEAR(ms(shown.front().at, shown.back().at), 1000 * 59 / 60.0, 250) << "two seconds per second";
}

TEST(PlaybackManager, AChannelThatCannotOpenIsLeftOut)
{
    Player player(unitFor(media::frontWithSound(), media::folder().filePath("missing_R_.mp4")));
    EXPECT_EQ(player.manager.decoderCount(), 1);
    EXPECT_EQ(player.manager.getCurrentVideo(1), nullptr);
    ASSERT_EQ(player.manager.playFile(), 0);
    EXPECT_TRUE(player.delegate.waitFor(10, [&] { return !player.delegate.endsCopy().empty(); }));
    EXPECT_EQ(player.delegate.shownCopy().size() + size_t(player.manager.droppedFrames(0)), 60u)
        << "every picture of the front, shown or (on a busy machine) skipped";
}

TEST(PlaybackManager, AFrontFileWithoutSoundEnds)
{
    Player player(unitFor(media::rearSilent()));
    ASSERT_EQ(player.manager.playFile(), 0);
    EXPECT_TRUE(player.delegate.waitFor(10, [&] { return !player.delegate.endsCopy().empty(); }));
}

TEST(PlaybackManager, NothingToOpen)
{
    PlaybackManager manager;
    EXPECT_EQ(manager.openFile(nullptr), -1);
    EXPECT_EQ(manager.playFile(), -1);
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    // Neither file opens: playing reports the end straight away instead of waiting forever.
    ASSERT_EQ(manager.openFile(unitFor(media::folder().filePath("none_F_.mp4"))), 0);
    EXPECT_EQ(manager.decoderCount(), 0);
    ASSERT_EQ(manager.playFile(), 0);
    EXPECT_TRUE(delegate.waitFor(5, [&] { return !delegate.endsCopy().empty(); }));
    manager.closeFile();
}

TEST(PlaybackManager, ASeekPastSixtySecondsShowsItsTargetAtOnce)
{
    const QString path = media::make("long_F_.mp4", media::testPicture(64, 36, 10) + media::beeps()
                                                        + QStringList{"-t", "80"} + media::h264(10)
                                                        + QStringList{"-c:a", "aac", "-b:a", "32k"});
    ASSERT_FALSE(path.isEmpty());
    Player player(unitFor(path));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return !player.delegate.shownCopy().empty(); }));
    const Clock::time_point asked = Clock::now();
    player.manager.setPosition(75.0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.delegate.shownCopy().back().dpts >= 75.0; }));
    const auto shown = player.delegate.shownCopy();
    EXPECT_LT(ms(asked, shown.back().at), 1500) << "the clock starts at the target, not at 60 s";
    EXPECT_NEAR(shown.back().dpts, 75.0, 0.11);
}

TEST(PlaybackManager, TheLatestSeekAskedDuringAnotherIsCarriedOut)
{
    const QString path = media::make("long_F_.mp4", {});
    ASSERT_FALSE(path.isEmpty());
    Player player(unitFor(path));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return !player.delegate.shownCopy().empty(); }));
    // A slider dragged: the first seek is still running when the others come.
    player.manager.setPosition(20.0);
    player.manager.setPosition(30.0);
    player.manager.setPosition(40.0);
    ASSERT_TRUE(player.delegate.waitFor(10, [&] { return player.manager.getPosition() >= 40.0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(player.manager.getPosition(), 40.3, 0.2);
}

}  // namespace

namespace {

// Seeks asked of a recording while it closes (a stop on another thread, the window still
// sending requests) belong to that recording: the next one plays from its start.
TEST(PlaybackManager, SeeksAskedWhileARecordingClosesAreNotCarriedToTheNext)
{
    Player player(unitFor(media::frontWithSound(), media::rearSilent()));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return !player.delegate.shownCopy().empty(); }));
    player.manager.stopFile();
    // The play thread is gone and the decoders not yet closed: one seek starts, one waits.
    player.manager.setPosition(1.0);
    player.manager.setPosition(1.5);
    player.manager.closeFile();

    const size_t before = player.delegate.shownCopy().size();
    ASSERT_EQ(player.manager.openFile(unitFor(media::frontWithSound(), media::rearSilent())), 0);
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.delegate.shownCopy().size() >= before + 10; }));
    const auto shown = player.delegate.shownCopy();
    EXPECT_LT(shown[before].dpts, 0.05) << "the first picture of the next recording";
    EXPECT_LT(player.manager.getPosition(), 1.0);
}

}  // namespace

namespace {

// A knob dragged while paused: the position is the latest target from the moment it is asked,
// the picture ends there, and playing resumes from it.
TEST(PlaybackManager, TheLatestSeekWhilePausedWins)
{
    const QString path = media::make("long_F_.mp4", {});
    ASSERT_FALSE(path.isEmpty());
    Player player(unitFor(path));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.getPosition() > 0.5; }));
    player.manager.pauseFile();
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.playStatus() == 2; }));
    player.manager.setPosition(7.8);
    player.manager.setPosition(14.4);
    EXPECT_EQ(player.manager.getPosition(), 14.4) << "the time shown follows the knob at once";
    ASSERT_TRUE(player.delegate.waitFor(10, [&] {
        const auto shown = player.delegate.shownCopy();
        return !shown.empty() && shown.back().dpts >= 14.4;
    }));
    EXPECT_EQ(player.manager.getPosition(), 14.4);
    EXPECT_EQ(player.manager.playStatus(), 2);

    const size_t before = player.delegate.shownCopy().size();
    player.manager.resumeFile();
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.getPosition() > 14.6; }));
    const auto shown = player.delegate.shownCopy();
    for (size_t i = before; i < shown.size(); ++i)
        EXPECT_GE(shown[i].dpts, 14.4) << "nothing from before the target after resuming";
}

// A knob dragged while paused: each seek comes while the one before is still being carried out,
// and each target must show without waiting for the knob to be let go.
TEST(PlaybackManager, SeeksWhilePausedAtADraggingPaceEachShowTheirTarget)
{
    const QString path = media::make("drag_F_.mp4", media::testPicture(160, 90, 30) + media::beeps()
                                                        + QStringList{"-t", "15"} + media::h264(30)
                                                        + QStringList{"-c:a", "aac", "-b:a", "32k"});
    ASSERT_FALSE(path.isEmpty());
    Player player(unitFor(path));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.getPosition() > 0.5; }));
    player.manager.pauseFile();
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.playStatus() == 2; }));
    for (const double target : {6.1, 6.1, 9.5, 11.2, 4.0}) {
        player.manager.setPosition(target);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(player.delegate.waitFor(3, [&] {
        const auto shown = player.delegate.shownCopy();
        return !shown.empty() && std::abs(shown.back().dpts - 4.0) < 0.034;
    })) << "last shown " << player.delegate.shownCopy().back().dpts;
    EXPECT_EQ(player.manager.playStatus(), 2);

    // One seek at a time, each given time to settle: the target stays shown, not a picture some
    // frames on (what a channel shows when the pictures its decoder queued for the target are
    // thrown away after the fact).
    for (const double target : {7.0, 2.5, 12.0, 5.0, 9.0, 3.0}) {
        player.manager.setPosition(target);
        ASSERT_TRUE(player.delegate.waitFor(3, [&] {
            const auto shown = player.delegate.shownCopy();
            return !shown.empty() && std::abs(shown.back().dpts - target) < 0.034;
        })) << "target " << target << ", last shown " << player.delegate.shownCopy().back().dpts;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_NEAR(player.delegate.shownCopy().back().dpts, target, 0.034) << "target " << target;
    }
}

// Paused, the decoders may have queued the target's first pictures before the play thread takes
// the seek up; those are the pictures to show, in both channels, not later ones.
TEST(PlaybackManager, PausedSeeksShowTheTargetPictureItselfInBothChannels)
{
    Player player(unitFor(media::frontWithSound(), media::rearSilent()));
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return !player.delegate.shownCopy().empty(); }));
    player.manager.pauseFile();
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.playStatus() == 2; }));
    for (const int picture : {0, 40, 12, 31, 5, 58, 20, 0}) {
        player.manager.setPosition(std::max(0.0, (picture - 0.5) / 30));
        std::pair<int, int> last {-1, -1};
        // Once both show the target, they stay on it: a later picture means the first ones were lost.
        const bool shown = player.delegate.waitFor(5, [&] {
            for (const auto &s : player.delegate.shownCopy())
                (s.channel == 0 ? last.first : last.second) = int(std::lround(s.dpts * 30));
            return last == std::pair {picture, picture};
        });
        EXPECT_TRUE(shown) << "picture " << picture << ": front " << last.first << ", rear " << last.second;
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
}

// Frame steps on a paused two-channel recording of 60 pictures at 30 a second: from the picture
// a seek showed, the steps in order (all at once, or each once the one before is on screen), and
// the picture both channels show in the end. Pictures by number.
struct StepCase {
    const char *what;
    int from;
    std::vector<int> steps;
    bool atOnce;
    int picture;
};

class FrameSteps : public testing::TestWithParam<StepCase> {};

TEST_P(FrameSteps, ShowThePictureStepsAwayInBothChannelsAndStayPaused)
{
    const StepCase &c = GetParam();
    Player player(unitFor(media::frontWithSound(), media::rearSilent()));
    EXPECT_NEAR(player.manager.frameDuration(), 1 / 30.0, 1e-9);
    ASSERT_EQ(player.manager.playFile(), 0);
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return !player.delegate.shownCopy().empty(); }));
    player.manager.pauseFile();
    ASSERT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.playStatus() == 2; }));
    // The picture each channel shows last, by number; -1 for none yet.
    const auto shownPictures = [&] {
        std::pair<int, int> last {-1, -1};
        for (const auto &shown : player.delegate.shownCopy())
            (shown.channel == 0 ? last.first : last.second) = int(std::lround(shown.dpts * 30));
        return last;
    };
    const auto showsBoth = [&](int picture) {
        return player.delegate.waitFor(5, [&] { return shownPictures() == std::pair {picture, picture}; });
    };
    // Half a picture early: a seek shows the first picture at or after its target.
    player.manager.setPosition(std::max(0.0, (c.from - 0.5) / 30));
    ASSERT_TRUE(showsBoth(c.from)) << c.what << ": the seek shows " << shownPictures().first;

    int expected = c.from;
    for (const int frames : c.steps) {
        player.manager.stepFrames(frames);
        expected = std::clamp(expected + frames, 0, 59);
        if (!c.atOnce) {
            ASSERT_TRUE(showsBoth(expected)) << c.what << ": front " << shownPictures().first << ", rear "
                                             << shownPictures().second << ", not " << expected;
        }
    }
    ASSERT_EQ(expected, c.picture) << "the case adds up";
    ASSERT_TRUE(showsBoth(c.picture)) << c.what << ": front " << shownPictures().first << ", rear "
                                      << shownPictures().second;
    // Paused, the same picture comes again every 50 ms: nothing moves on afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(shownPictures(), (std::pair {c.picture, c.picture})) << c.what;
    EXPECT_EQ(player.manager.playStatus(), 2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameSteps, testing::Values(
    StepCase{"one on", 15, {1}, false, 16},
    StepCase{"one back", 15, {-1}, false, 14},
    StepCase{"on, on, back", 15, {1, 1, -1}, false, 16},
    StepCase{"ten on at once", 15, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true, 25},
    StepCase{"back and on at once", 15, {-1, -1, -1, 1}, true, 13},
    StepCase{"back across a key frame", 30, {-1, -1}, false, 28},
    StepCase{"none before the first", 0, {-1, 1}, false, 1},
    StepCase{"none after the last", 57, {5, 1}, true, 59},
    StepCase{"back from the last", 57, {5, -1}, true, 58}));

// The front file cannot be read, the rear plays: the position follows the rear's pictures.
TEST(PlaybackManager, ThePositionFollowsTheRearWhenTheFrontCannotBeRead)
{
    QFile broken(media::folder().filePath("broken_F_.mp4"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    Player player(unitFor(broken.fileName(), media::rearSilent()));
    ASSERT_EQ(player.manager.decoderCount(), 1);
    ASSERT_EQ(player.manager.playFile(), 0);
    EXPECT_TRUE(player.delegate.waitFor(5, [&] { return player.manager.getPosition() > 0.5; }));
    EXPECT_TRUE(player.delegate.waitFor(10, [&] { return !player.delegate.endsCopy().empty(); }));
    EXPECT_NEAR(player.manager.getPosition(), 59 / 30.0, 0.05);
}

}  // namespace
