// Seek latency of the playback engine: the time from setPosition to the first picture at or
// after the target, for targets across a recording. Run with TANDEM_BENCH_FILE set to a front
// channel file (bench/playback.sh does).
#include "PlaybackManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Pairs one expect() with one wait(): expect() arms a target, displayVideo() stamps the time of
// the first front picture that meets it, and wait() hands that time to the benchmark thread. The
// lock guards all three fields. A target of -1 means nothing is armed yet.
class FirstPictureDelegate : public PlaybackManagerDelegate {
public:
    void notifyPlaybackEnds(PlaybackManager *) override {}
    void displayVideo(_DEC_INFO *info) override
    {
        info->giveBack();
        std::lock_guard<std::mutex> lock(_lock);
        if (info->nChannel == 0 && _target >= 0 && info->dpts >= _target && !_seen) {
            _seen = true;
            _seenAt = Clock::now();
            _changed.notify_all();
        }
    }
    int32_t playSound(_DEC_INFO *) override { return 0; }
    void playControl(bool) override {}

    // Has to run before setPosition(), or a picture that arrives quickly would be measured against
    // the old target.
    void expect(double target)
    {
        std::lock_guard<std::mutex> lock(_lock);
        _target = target;
        _seen = false;
    }
    // Returns false after 20 s without a match, and then `at` holds no new time. The predicate
    // also covers a picture that came before the wait began.
    bool wait(Clock::time_point &at)
    {
        std::unique_lock<std::mutex> lock(_lock);
        const bool seen = _changed.wait_for(lock, std::chrono::seconds(20), [this] { return _seen; });
        at = _seenAt;
        return seen;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    double _target = -1;
    bool _seen = false;
    Clock::time_point _seenAt;
};

void SeekLatency(benchmark::State &state)
{
    const char *file = std::getenv("TANDEM_BENCH_FILE");
    const char *rear = std::getenv("TANDEM_BENCH_REAR");
    if (!file) {
        state.SkipWithError("TANDEM_BENCH_FILE is not set");
        return;
    }
    auto unit = std::make_shared<RecFileUnit>();
    unit->setFilePath(QString::fromLocal8Bit(file));
    if (rear)
        unit->setSubfilePath(QString::fromLocal8Bit(rear));
    // Declared before the manager, so it is destroyed after it.
    FirstPictureDelegate delegate;
    PlaybackManager manager;
    manager.setDelegate(&delegate);
    if (manager.openFile(unit) != 0 || manager.decoderCount() == 0 || manager.playFile() != 0) {
        state.SkipWithError("cannot play the file");
        return;
    }
    const double length = manager.playLength();
    std::vector<double> latencies;
    // Since 7 and 19 share no factor, 19 steps visit 19 different targets: 0.025, 0.375, 0.725,
    // then back to 0.125 of the length. The furthest is 0.925, which leaves pictures to come after
    // it.
    int step = 0;
    for (auto _ : state) {
        // Targets spread over the recording in a scattered order, forwards and backwards.
        const double target = length * double((step++ * 7) % 19 + 0.5) / 20.0;
        delegate.expect(target);
        const Clock::time_point asked = Clock::now();
        manager.setPosition(target);
        Clock::time_point seen;
        if (!delegate.wait(seen)) {
            // The break still leads to the stop and close below.
            state.SkipWithError("no picture after a seek");
            break;
        }
        const double seconds = std::chrono::duration<double>(seen - asked).count();
        latencies.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    manager.stopFile();
    manager.closeFile();
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    // The upper of the two middle values when the count is even: index 19 of 38.
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
}

// 38 iterations visit each of the 19 targets twice. Manual time makes SetIterationTime() the
// measured value.
BENCHMARK(SeekLatency)->UseManualTime()->Iterations(38)->Unit(benchmark::kMillisecond);

}  // namespace
