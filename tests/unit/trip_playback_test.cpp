#include "MediaFixtures.h"
#include "PlaybackManager.h"
#include "RecordingDelegate.h"
#include "WaveFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 30;

QString wavePath()
{
    return soundOutputWaveFile();
}

const bool soundToWave = !wavePath().isEmpty();

// One recording of a drive: a front with an unbroken 1 kHz tone and, unless left out, a rear.
// Each part's pictures differ (the test picture's counter starts at the part's number), which
// does not matter to the clock but shows in a screenshot.
RecFileUnitPtr part(int number, bool withRear = true, double seconds = 1)
{
    const QString stem = QString("2024-05-01-10h-00m-%1s").arg(number, 2, 10, QChar('0'));
    const QStringList pictures{"-f", "lavfi", "-i", QString("testsrc=size=320x180:rate=30:duration=%1").arg(seconds)};
    const QString front = media::make(stem + "_F_trip.mp4",
                                      pictures + QStringList{"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000",
                                                             "-t", QString::number(seconds)}
                                          + media::h264() + QStringList{"-c:a", "aac", "-b:a", "64k"});
    const QString rear = withRear ? media::make(stem + "_R_trip.mp4", pictures + media::h264()) : QString();
    auto unit = std::make_shared<RecFileUnit>();
    unit->setFilePath(front);
    unit->setSubfilePath(rear);
    unit->setRecTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0, number)));
    return unit;
}

struct TripPlayer {
    PlaybackManager manager;
    RecordingDelegate delegate;

    explicit TripPlayer(const std::vector<RecFileUnitPtr> &units)
    {
        manager.setDelegate(&delegate);
        delegate.manager = &manager;
        EXPECT_EQ(manager.openTrip(units), 0);
    }
    ~TripPlayer() { manager.closeFile(); }

    bool playToTheEnd(double seconds)
    {
        if (manager.playFile() != 0)
            return false;
        const bool ended = delegate.waitFor(seconds, [&] { return !delegate.endsCopy().empty(); });
        manager.stopFile();
        return ended;
    }
};

// The times a channel was shown, in order of showing.
std::vector<double> shownTimes(const std::vector<RecordingDelegate::Shown> &shown, int channel)
{
    std::vector<double> times;
    for (const auto &s : shown) {
        if (s.channel == channel)
            times.push_back(s.dpts);
    }
    return times;
}

int frameNumber(double seconds)
{
    return int(std::lround(seconds / kFrame));
}

TEST(TripPlayback, PlaysThroughTheCutsWithEveryPictureOnceAndBothChannelsInStep)
{
    TripPlayer player({part(0), part(1), part(2)});
    const std::vector<double> starts = player.manager.partStarts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[1], 1.0, 0.001);
    EXPECT_NEAR(starts[2], 2.0, 0.001);
    EXPECT_NEAR(player.manager.playLength(), 3.0, 0.001);
    ASSERT_TRUE(player.playToTheEnd(20));

    for (int channel : {0, 1}) {
        const std::vector<double> times = shownTimes(player.delegate.shownCopy(), channel);
        // In order, never twice, and every picture of the three recordings either shown or
        // counted as skipped on a busy machine.
        std::set<int> frames;
        for (size_t i = 0; i < times.size(); ++i) {
            frames.insert(frameNumber(times[i]));
            if (i > 0) {
                EXPECT_GT(times[i], times[i - 1]) << "channel " << channel << " picture " << i;
            }
        }
        EXPECT_EQ(frames.size(), times.size()) << "channel " << channel << " showed a picture twice";
        EXPECT_EQ(int(frames.size()) + player.manager.droppedFrames(channel), 90) << "channel " << channel;
        EXPECT_EQ(*frames.begin(), 0);
        EXPECT_EQ(*frames.rbegin(), 89);
        // Around each cut: the last pictures of one recording and the first of the next.
        for (int cut : {30, 60}) {
            for (int frame = cut - 2; frame <= cut + 2; ++frame) {
                EXPECT_TRUE(frames.count(frame)) << "channel " << channel << " lacks picture " << frame;
            }
        }
    }
    const auto shown = player.delegate.shownCopy();
    std::map<int, Clock::time_point> front, rear, frontDue;
    for (const auto &s : shown) {
        (s.channel == 0 ? front : rear).emplace(frameNumber(s.dpts), s.at);
        if (s.channel == 0)
            frontDue.emplace(frameNumber(s.dpts), s.due);
    }
    // The clock runs on over a cut as within a recording: the first picture of the next
    // recording falls due a picture after the last of the one before, never at once.
    for (int cut : {30, 60}) {
        const double apart = std::chrono::duration<double>(frontDue[cut] - frontDue[cut - 1]).count();
        EXPECT_GT(apart, kFrame * 0.9) << "picture " << cut << " fell due " << apart * 1000 << " ms after the one before";
    }
    for (int frame : {29, 30, 59, 60}) {
        ASSERT_TRUE(front.count(frame) && rear.count(frame)) << frame;
        EXPECT_LT(std::abs(std::chrono::duration<double>(front[frame] - rear[frame]).count()), kFrame)
            << "front and rear picture " << frame << " are handed over together";
    }
    EXPECT_NEAR(player.manager.getPosition(), 89 * kFrame, 0.001);
}

TEST(TripPlayback, SoundRunsOnAcrossTheCutsWithoutAGap)
{
    ASSERT_TRUE(soundToWave);
    {
        AudioPlayer output;
        TripPlayer player({part(0), part(1), part(2)});
        player.delegate.soundOutput = &output;
        ASSERT_TRUE(player.playToTheEnd(20));

        // What the play thread handed over follows on without a hole or an overlap.
        const auto heard = player.delegate.heardCopy();
        ASSERT_GT(heard.size(), 100u);
        for (size_t i = 1; i < heard.size(); ++i) {
            const double gap = heard[i].dpts - (heard[i - 1].dpts + heard[i - 1].seconds);
            EXPECT_LT(std::abs(gap), 0.05) << "between sound " << i - 1 << " at " << heard[i - 1].dpts << " and the next";
        }
        EXPECT_GT(heard.back().dpts + heard.back().seconds, 2.9);
    }
    // And what came out of the speaker: the tone never stops for 50 ms between its first and
    // last sample.
    const WaveFile wave = WaveFile::read(wavePath());
    ASSERT_EQ(wave.rate, 48000);
    const int window = wave.rate / 200;  // 5 ms
    std::vector<bool> loud;
    for (size_t at = 0; at + window <= wave.samples.size(); at += window)
        loud.push_back(wave.peak(double(at) / wave.rate, double(at + window) / wave.rate) > 1000);
    const auto first = std::find(loud.begin(), loud.end(), true);
    const auto last = std::find(loud.rbegin(), loud.rend(), true).base();
    ASSERT_LT(first, last);
    EXPECT_GT((last - first) * 0.005, 2.8) << "three seconds of tone";
    int quietRun = 0;
    int longestQuiet = 0;
    for (auto it = first; it != last; ++it) {
        quietRun = *it ? 0 : quietRun + 1;
        longestQuiet = std::max(longestQuiet, quietRun);
    }
    EXPECT_LE(longestQuiet * 5, 50) << "ms of silence inside the trip";
}

struct JumpCase {
    double target;
    int part;
};

class SeeksInATrip : public testing::TestWithParam<std::vector<JumpCase>> {};

TEST_P(SeeksInATrip, ShowTheTargetInBothChannelsWhicheverRecordingItIsIn)
{
    TripPlayer player({part(0), part(1), part(2)});
    ASSERT_EQ(player.manager.playFile(), 0);
    player.manager.pauseFile();
    for (const JumpCase &jump : GetParam()) {
        player.manager.setPosition(jump.target);
        const int aim = int(std::ceil(jump.target / kFrame - 1e-6));
        const bool shown = player.delegate.waitFor(10, [&] {
            const auto shown = player.delegate.shownCopy();
            const std::vector<double> front = shownTimes(shown, 0), rear = shownTimes(shown, 1);
            return !front.empty() && !rear.empty() && frameNumber(front.back()) == aim
                && frameNumber(rear.back()) == aim;
        });
        EXPECT_TRUE(shown) << "picture " << aim << " in both channels after a seek to " << jump.target;
        EXPECT_EQ(player.manager.currentPart(), jump.part) << jump.target;
        EXPECT_NEAR(player.manager.getPosition(), jump.target, 0.001);
    }
    // Playing on from the last target reaches the end of the trip.
    player.manager.resumeFile();
    EXPECT_TRUE(player.delegate.waitFor(10, [&] { return !player.delegate.endsCopy().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Cases, SeeksInATrip,
                         testing::Values(std::vector<JumpCase>{{2.5, 2}, {0.5, 0}},
                                         std::vector<JumpCase>{{1.0, 1}, {1.5, 1}, {0.9, 0}},
                                         std::vector<JumpCase>{{2.9, 2}, {1.2, 1}, {1.95, 1}}));

TEST(TripPlayback, GoesOnWithWhatPlaysWhenARearIsMissingOrARecordingWillNotOpen)
{
    // The third recording vanishes after the trip is opened, as if the card lost it.
    const RecFileUnitPtr lost = part(12);
    QTemporaryDir elsewhere;
    const QString lostCopy = elsewhere.filePath("lost.mp4");
    ASSERT_TRUE(QFile::copy(lost->filePath(), lostCopy));
    auto vanishing = std::make_shared<RecFileUnit>();
    vanishing->setFilePath(lostCopy);
    vanishing->setSubfilePath(elsewhere.filePath("lost-rear.mp4"));

    TripPlayer player({part(10), part(11, false), vanishing, part(13)});
    ASSERT_TRUE(QFile::remove(lostCopy));
    ASSERT_EQ(player.manager.partStarts().size(), 4u);
    const auto began = Clock::now();
    ASSERT_TRUE(player.playToTheEnd(20));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - began).count(), 8) << "nothing stands still for long";

    const auto shown = player.delegate.shownCopy();
    std::set<int> front, rear;
    for (const auto &s : shown)
        (s.channel == 0 ? front : rear).insert(frameNumber(s.dpts));
    // Front: the first, second and fourth recordings; rear: the first and fourth.
    for (int frame : {0, 29, 30, 59, 90, 119})
        EXPECT_TRUE(front.count(frame)) << "front picture " << frame;
    for (int frame : {0, 29, 90, 119})
        EXPECT_TRUE(rear.count(frame)) << "rear picture " << frame;
    EXPECT_EQ(std::count_if(front.begin(), front.end(), [](int f) { return f >= 60 && f < 90; }), 0);
    EXPECT_EQ(std::count_if(rear.begin(), rear.end(), [](int f) { return f >= 30 && f < 90; }), 0);
}

}  // namespace
