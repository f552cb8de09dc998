#include "MediaFixtures.h"
#include "PlaybackManager.h"
#include "RecordingDelegate.h"
#include "WaveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

// OpenAL writes what it plays into this file; set before any device is opened.
const QString wavePath = soundOutputWaveFile();

// One AAC frame: the sound stays within this of the pictures.
constexpr double kSoundFrame = 1024.0 / 48000;

// A beep of 0.1 s at the start of every second of the sound, or only at its start, 48 kHz.
QString beeps(bool everySecond)
{
    return everySecond ? "aevalsrc=if(lt(mod(t\\,1)\\,0.1)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000"
                       : "aevalsrc=if(lt(t\\,0.1)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000";
}

// Pictures for `pictures` seconds and sound for `sound` seconds, front only.
RecFileUnitPtr recording(const QString &name, double pictures, double sound, int number, bool beepEverySecond)
{
    const QString path = media::make(name, QStringList{"-f", "lavfi", "-i",
                                                       QString("testsrc=size=160x90:rate=30:duration=%1").arg(pictures),
                                                       "-f", "lavfi", "-i",
                                                       beeps(beepEverySecond) + QString(":d=%1").arg(sound)}
                                               + media::h264() + QStringList{"-c:a", "aac", "-b:a", "64k"});
    auto unit = std::make_shared<RecFileUnit>();
    unit->setFilePath(path);
    unit->setRecTime(QDateTime(QDate(2024, 7, 1), QTime(8, 0, 0)).addSecs(number));
    return unit;
}

// Where each beep starts in the wave, in seconds: a sample above the threshold after at least
// `quiet` seconds below it.
std::vector<double> beepStarts(const WaveFile &wave, double quiet = 0.5)
{
    std::vector<double> starts;
    size_t quietSince = 0;
    for (size_t i = 0; i < wave.samples.size(); ++i) {
        if (std::abs(int(wave.samples[i])) < 3000)
            continue;
        if (starts.empty() || i - quietSince > size_t(wave.rate * quiet))
            starts.push_back(double(i) / wave.rate);
        quietSince = i;
    }
    return starts;
}

// When each front picture fell due on the play clock, by its time.
std::map<long, Clock::time_point> dueTimes(const std::vector<RecordingDelegate::Shown> &shown)
{
    std::map<long, Clock::time_point> due;
    for (const auto &s : shown) {
        if (s.channel == 0 && s.due != Clock::time_point::min())
            due.emplace(std::lround(s.dpts * 30), s.due);
    }
    return due;
}

// For each beep at a whole second `beepAt[k]` of the play clock: how much later than the first
// beep it came out of the speaker, less how much later its picture fell due. 0 when the sound
// stays with the pictures.
std::vector<double> offsets(const std::vector<double> &heard, const std::vector<double> &beepAt,
                            const std::map<long, Clock::time_point> &due)
{
    std::vector<double> result;
    const auto first = due.find(std::lround(beepAt.front() * 30));
    if (heard.empty() || first == due.end())
        return result;
    for (size_t k = 0; k < beepAt.size() && k < heard.size(); ++k) {
        const auto picture = due.find(std::lround(beepAt[k] * 30));
        if (picture == due.end()) {
            result.push_back(NAN);
            continue;
        }
        const double pictures = std::chrono::duration<double>(picture->second - first->second).count();
        result.push_back(heard[k] - heard.front() - pictures);
    }
    return result;
}

void report(const char *what, const std::vector<double> &offset)
{
    std::fprintf(stderr, "%s, sound against pictures in ms:", what);
    for (double o : offset)
        std::fprintf(stderr, " %.1f", o * 1000);
    std::fprintf(stderr, "\n");
}

// A manager that plays through a sound output of its own, both reporting to the delegate; the
// manager goes first when it ends, as in the window.
struct Player {
    AudioPlayer output;
    PlaybackManager manager;

    explicit Player(RecordingDelegate &delegate)
    {
        manager.setDelegate(&delegate);
        delegate.manager = &manager;
        delegate.soundOutput = &output;
    }
};

// Thirty recordings whose sound outlasts their pictures by 0.3 s, as a camera's often does by
// AAC's padding: at each cut the next recording's sound starts at its own place on the clock,
// so the beep at each recording's start comes with its first picture.
TEST(TripSound, StaysWithThePicturesOverThirtyCutsWhenTheSoundOutlastsThePictures)
{
    ASSERT_FALSE(wavePath.isEmpty());
    constexpr int kParts = 31;
    std::vector<RecFileUnitPtr> units;
    for (int i = 0; i < kParts; ++i)
        units.push_back(recording("long-sound.mp4", 1, 1.3, i, false));
    ASSERT_FALSE(units.front()->filePath().isEmpty());

    RecordingDelegate delegate;
    {
        Player player(delegate);
        PlaybackManager &manager = player.manager;
        ASSERT_EQ(manager.openTrip(units), 0);
        ASSERT_NEAR(manager.playLength(), kParts, 0.01);
        ASSERT_EQ(manager.playFile(), 0);
        ASSERT_TRUE(delegate.waitFor(kParts * 4, [&] { return !delegate.endsCopy().empty(); }));
        manager.stopFile();
        manager.closeFile();
    }
    std::vector<double> beepAt;
    for (int i = 0; i < kParts; ++i)
        beepAt.push_back(i);
    const std::vector<double> offset = offsets(beepStarts(WaveFile::read(wavePath)), beepAt, dueTimes(delegate.shownCopy()));
    report("thirty cuts", offset);
    const bool inStep = offset.size() == size_t(kParts)
        && std::all_of(offset.begin() + 1, offset.end(), [](double o) { return std::fabs(o) <= kSoundFrame; });
    if (!inStep) {
        // What was heard and when, to tell a late beep from a lost one.
        const WaveFile wave = WaveFile::read(wavePath);
        std::fprintf(stderr, "wave of %zu samples; loud 10 ms windows at:", wave.samples.size());
        for (size_t at = 0; at + 480 <= wave.samples.size(); at += 480)
            if (wave.peak(double(at) / 48000, double(at + 480) / 48000) > 3000)
                std::fprintf(stderr, " %.2f", at / 48000.0);
        const auto heard = delegate.heardCopy();
        std::fprintf(stderr, "\nsound handed out (%zu, time + length):", heard.size());
        for (const auto &h : heard)
            std::fprintf(stderr, " %.3f+%.3f", h.dpts, h.seconds);
        std::fprintf(stderr, "\n");
    }
    ASSERT_EQ(offset.size(), size_t(kParts)) << "a beep for every recording";
    for (size_t k = 1; k < offset.size(); ++k)
        EXPECT_LE(std::fabs(offset[k]), kSoundFrame) << "recording " << k;
}

// Pictures handed over that stall the play thread now and then for longer than the output
// holds, so the sound runs dry: what was due meanwhile is skipped, and the sound after the
// stall is where it belongs rather than late by the stall for good.
class StallingDelegate : public RecordingDelegate {
public:
    void displayVideo(_DEC_INFO *info) override
    {
        const bool stall = info->nChannel == 0 && !stalls.empty() && info->dpts >= stalls.front();
        if (stall)
            stalls.erase(stalls.begin());
        RecordingDelegate::displayVideo(info);
        if (stall)
            std::this_thread::sleep_for(std::chrono::milliseconds(450));
    }
    std::vector<double> stalls;
};

TEST(TripSound, MakesUpForTheOutputRunningDryInALongRecording)
{
    ASSERT_FALSE(wavePath.isEmpty());
    constexpr int kSeconds = 24;
    const RecFileUnitPtr unit = recording("long-recording.mp4", kSeconds, kSeconds, 0, true);
    ASSERT_FALSE(unit->filePath().isEmpty());

    StallingDelegate delegate;
    delegate.stalls = {3.5, 7.5, 11.5, 15.5, 19.5};
    {
        Player player(delegate);
        PlaybackManager &manager = player.manager;
        ASSERT_EQ(manager.openFile(unit), 0);
        ASSERT_EQ(manager.playFile(), 0);
        ASSERT_TRUE(delegate.waitFor(kSeconds * 4, [&] { return !delegate.endsCopy().empty(); }));
        manager.stopFile();
        manager.closeFile();
    }
    ASSERT_TRUE(delegate.stalls.empty());
    std::vector<double> beepAt;
    for (int i = 0; i < kSeconds; ++i)
        beepAt.push_back(i);
    const std::vector<double> heard = beepStarts(WaveFile::read(wavePath));
    const std::vector<double> offset = offsets(heard, beepAt, dueTimes(delegate.shownCopy()));
    report("long recording with five stalls", offset);
    ASSERT_GE(offset.size(), size_t(kSeconds - 1));
    for (size_t k = 1; k < offset.size(); ++k) {
        if (!std::isnan(offset[k])) {
            EXPECT_LE(std::fabs(offset[k]), kSoundFrame) << "second " << k;
        }
    }
    EXPECT_FALSE(std::isnan(offset.back()));
}

// The pitch of the wave over `seconds` from `from`, from its sign changes.
double pitchAt(const WaveFile &wave, double from, double seconds)
{
    int changes = 0;
    const size_t first = size_t(from * wave.rate);
    const size_t last = std::min(wave.samples.size(), size_t((from + seconds) * wave.rate));
    for (size_t i = first + 1; i < last; ++i) {
        if ((wave.samples[i - 1] < 0) != (wave.samples[i] < 0))
            ++changes;
    }
    return changes / 2.0 / seconds;
}

// At 2× the sound plays through the tempo filter: its beeps come twice as often, at their own
// pitch, each with its picture; back at 1× it plays unfiltered and stays with the pictures. The
// recording starts at 1×, whose beeps are the measure the others are taken against.
TEST(TripSound, AtTwiceTheSpeedTheSoundKeepsItsPitchAndStaysWithThePictures)
{
    ASSERT_FALSE(wavePath.isEmpty());
    constexpr int kSeconds = 18;
    constexpr double kTwiceFrom = 4.2;
    constexpr double kTwiceUntil = 12.2;
    const RecFileUnitPtr unit = recording("speed-recording.mp4", kSeconds, kSeconds, 0, true);
    ASSERT_FALSE(unit->filePath().isEmpty());

    RecordingDelegate delegate;
    bool stretchedAtOne = true;
    bool stretchedAtTwice = false;
    bool stretchedBackAtOne = true;
    {
        Player player(delegate);
        PlaybackManager &manager = player.manager;
        ASSERT_EQ(manager.openFile(unit), 0);
        ASSERT_EQ(manager.playFile(), 0);
        ASSERT_TRUE(delegate.waitFor(20, [&] { return manager.getPosition() > 2; }));
        stretchedAtOne = manager.soundStretched();
        ASSERT_TRUE(delegate.waitFor(20, [&] { return manager.getPosition() >= kTwiceFrom; }));
        manager.setPlaybackSpeed(2.0);
        ASSERT_TRUE(delegate.waitFor(20, [&] { return manager.getPosition() > kTwiceFrom + 2; }));
        stretchedAtTwice = manager.soundStretched();
        ASSERT_TRUE(delegate.waitFor(20, [&] { return manager.getPosition() >= kTwiceUntil; }));
        manager.setPlaybackSpeed(1.0);
        ASSERT_TRUE(delegate.waitFor(20, [&] { return manager.getPosition() > kTwiceUntil + 2; }));
        stretchedBackAtOne = manager.soundStretched();
        ASSERT_TRUE(delegate.waitFor(kSeconds * 4, [&] { return !delegate.endsCopy().empty(); }));
        manager.stopFile();
        manager.closeFile();
    }
    EXPECT_FALSE(stretchedAtOne);
    EXPECT_TRUE(stretchedAtTwice);
    EXPECT_FALSE(stretchedBackAtOne) << "back at 1× the sound plays as it is";

    const WaveFile wave = WaveFile::read(wavePath);
    // At 2× a beep of 0.1 s lasts 0.05 s and the next comes 0.45 s after it. The filter blends
    // each window of its output from the sound around it, which softens a beep's edges: a beep
    // is timed by its middle (the centre of its energy), less half its length at its speed.
    std::vector<double> heard = beepStarts(wave, 0.3);
    for (size_t k = 0; k < heard.size(); ++k) {
        const bool twice = k > kTwiceFrom && k < kTwiceUntil;
        double weighted = 0;
        double energy = 0;
        const size_t from = size_t(std::max(0.0, heard[k] - 0.03) * wave.rate);
        const size_t to = std::min(wave.samples.size(), size_t((heard[k] + 0.15) * wave.rate));
        for (size_t i = from; i < to; ++i) {
            const double e = double(wave.samples[i]) * wave.samples[i];
            weighted += e * double(i) / wave.rate;
            energy += e;
        }
        if (energy > 0)
            heard[k] = weighted / energy - (twice ? 0.025 : 0.05);
    }
    std::vector<double> beepAt;
    for (int i = 0; i < kSeconds; ++i)
        beepAt.push_back(i);
    const std::vector<double> offset = offsets(heard, beepAt, dueTimes(delegate.shownCopy()));
    report("1x, 2x from 4.2 s, 1x from 12.2 s", offset);
    ASSERT_EQ(offset.size(), size_t(kSeconds)) << "a beep for every second";
    for (size_t k = 1; k < offset.size(); ++k) {
        // A picture skipped as late on a busy machine has no time to compare with.
        if (!std::isnan(offset[k])) {
            EXPECT_LE(std::fabs(offset[k]), kSoundFrame) << "second " << k;
        }
    }
    // The sound's own clock: at 2× a second of it takes half a second, and its tone keeps its
    // pitch.
    EXPECT_NEAR(heard[12] - heard[6], 3.0, kSoundFrame);
    for (size_t k : {2, 7, 10, 15})
        EXPECT_NEAR(pitchAt(wave, heard[k] + 0.01, 0.03), 1000, 40) << "second " << k;
}

}  // namespace
