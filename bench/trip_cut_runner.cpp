// Plays a trip over its cuts and tells how long each cut kept a picture on screen: the wall time
// from the last picture of one recording to the first of the next, against the usual time
// between two pictures, for front and rear, and the largest hole in the sound handed over.
// Usage: trip_cut_runner START_SECONDS FRONT REAR [FRONT REAR ...]   (REAR may be "-"; a negative
// START_SECONDS counts back from the first cut)
#include "PlaybackManager.h"
#include "RecFileUnit.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Shown {
    int channel;
    double dpts;
    Clock::time_point at;
};

// Records what the engine hands over, for main() to evaluate after the stop. The mutex guards both
// lists, while `ended` is atomic because main() polls it without the lock.
class Listener : public PlaybackManagerDelegate {
public:
    void notifyPlaybackEnds(PlaybackManager *) override { ended = true; }
    void displayVideo(_DEC_INFO *info) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The fields and the time are taken before the picture is given back.
        shown.push_back({info->nChannel, info->dpts, Clock::now()});
        info->giveBack();
    }
    int32_t playSound(_DEC_INFO *info) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const double rate = info->aud_sample_rate > 0 ? info->aud_sample_rate : 1;
        // Stores start and length in seconds, counting two bytes per sample: 2048 bytes at 48000
        // Hz are 1024 samples, or 21.3 ms. The fallback rate of 1 avoids a division by zero.
        sound.emplace_back(info->dpts, info->linesize[0] / 2 / rate);
        return 0;
    }
    void playControl(bool) override {}

    std::mutex mutex;
    std::vector<Shown> shown;
    std::vector<std::pair<double, double>> sound;
    std::atomic<bool> ended{false};
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Recordings come in pairs after the start time, so argc must be even and at least 4.
    if (argc < 4 || (argc - 2) % 2 != 0) {
        std::fprintf(stderr, "usage: trip_cut_runner START_SECONDS FRONT REAR [FRONT REAR ...]\n");
        return 2;
    }
    double start = std::atof(argv[1]);
    std::vector<RecFileUnitPtr> units;
    for (int i = 2; i + 1 < argc; i += 2) {
        auto unit = std::make_shared<RecFileUnit>();
        unit->setFilePath(QString::fromLocal8Bit(argv[i]));
        if (QByteArray(argv[i + 1]) != "-")
            unit->setSubfilePath(QString::fromLocal8Bit(argv[i + 1]));
        units.push_back(unit);
    }
    PlaybackManager manager;
    Listener listener;
    manager.setDelegate(&listener);
    if (manager.openTrip(units) != 0 || manager.playFile() != 0) {
        std::fprintf(stderr, "cannot play the trip\n");
        return 1;
    }
    const std::vector<double> cuts = manager.partStarts();
    // cuts[0] is the start of the trip and cuts[1] the first cut: with a cut at 60 s, -5 starts at
    // 55 s. A value reaching back past the beginning becomes 0.
    if (start < 0 && cuts.size() > 1)
        start = std::max(0.0, cuts[1] + start);
    manager.setPosition(start);
    // Playback runs in real time to the end of the trip, and `ended` is the one way out of this
    // loop.
    while (!listener.ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    manager.stopFile();
    const std::vector<double> starts = manager.partStarts();
    manager.closeFile();

    std::lock_guard<std::mutex> lock(listener.mutex);
    for (int channel : {0, 1}) {
        std::vector<Shown> pictures;
        for (const Shown &s : listener.shown) {
            // Leaves out pictures shown before the seek took effect, if they lie before the start.
            if (s.channel == channel && s.dpts >= start)
                pictures.push_back(s);
        }
        // A channel without a recording ends here and prints nothing. At least two gaps remain for
        // the median and percentile below.
        if (pictures.size() < 3)
            continue;
        std::vector<double> gaps;
        // gaps[i - 1] is the time between pictures i - 1 and i.
        for (size_t i = 1; i < pictures.size(); ++i)
            gaps.push_back(ms(pictures[i].at - pictures[i - 1].at));
        std::vector<double> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        const double usual = sorted[sorted.size() / 2];
        // How far the time between two pictures strays within a recording, for comparison.
        const double usualHigh = sorted[sorted.size() * 95 / 100];
        for (size_t cut = 1; cut < starts.size(); ++cut) {
            for (size_t i = 1; i < pictures.size(); ++i) {
                // Finds the neighbours on either side of the cut: with a cut at 60 s, 59.97
                // followed by 60.00 matches, and their gap is how long the last picture was held.
                if (pictures[i - 1].dpts < starts[cut] && pictures[i].dpts >= starts[cut]) {
                    const double held = gaps[i - 1];
                    if (getenv("TRIP_CUT_TRACE")) {
                        // Prints up to four pictures before the cut and four from it on, timed
                        // relative to the first one after it. Taking the maximum before
                        // subtracting keeps the unsigned index from wrapping: i = 2 starts at 0, i
                        // = 10 at 6.
                        for (size_t j = std::max<size_t>(i, 4) - 4; j < std::min(pictures.size(), i + 4); ++j)
                            std::printf("  %.4f at %.1f ms\n", pictures[j].dpts, ms(pictures[j].at - pictures[i].at));
                    }
                    std::printf("%s cut %zu at %.3f s: last picture to first %.1f ms, usual %.1f ms (95th percentile "
                                "%.1f ms), ratio %.2f\n",
                                channel == 0 ? "front" : "rear ", cut, starts[cut], held, usual, usualHigh,
                                held / usual);
                }
            }
        }
        std::printf("%s pictures shown %zu, dropped %lld\n", channel == 0 ? "front" : "rear ", pictures.size(),
                    static_cast<long long>(manager.droppedFrames(channel)));
    }
    // Compares stream times, not arrival times: a buffer at 10.000 s lasting 0.021 s, followed by
    // one at 10.050 s, leaves a hole of 29 ms. Overlapping buffers give negative values, which the
    // starting 0 hides.
    double hole = 0;
    for (size_t i = 1; i < listener.sound.size(); ++i)
        hole = std::max(hole, listener.sound[i].first - (listener.sound[i - 1].first + listener.sound[i - 1].second));
    std::printf("sound: largest hole between buffers handed over %.1f ms\n", hole * 1000);
    return 0;
}
