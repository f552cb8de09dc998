#pragma once

#include <cstdint>
#include <vector>

struct AVFilterContext;
struct AVFilterGraph;

// Plays mono 16-bit sound faster or slower at its own pitch, through FFmpeg's atempo filter:
// what goes in comes out tempo times shorter, its start at the start. The filter works on
// windows of about 40 ms, so it holds back some of what was pushed until more comes.
class SoundTempo {
public:
    SoundTempo() = default;
    ~SoundTempo();
    SoundTempo(const SoundTempo &) = delete;
    SoundTempo &operator=(const SoundTempo &) = delete;

    // Sets the filter up afresh for this sample rate and tempo (atempo takes 0.5 to 100);
    // anything held is dropped. False when the filter cannot be made.
    bool start(int rate, double tempo);
    // Frees the filter and what it holds.
    void stop();
    bool isOn() const { return _graph != nullptr; }
    bool matches(int rate, double tempo) const { return isOn() && rate == _rate && tempo == _tempo; }
    double tempo() const { return _tempo; }

    // Feeds count samples and appends what comes out to out. False on a filter error.
    bool push(const int16_t *samples, int count, std::vector<int16_t> &out);
    // Samples that came out since start.
    int64_t samplesOut() const { return _out; }
    // How much of what was pushed has not come out yet, in seconds of the sound pushed.
    double heldSeconds() const;

private:
    AVFilterGraph *_graph = nullptr;
    AVFilterContext *_source = nullptr;
    AVFilterContext *_sink = nullptr;
    int _rate = 0;
    double _tempo = 1;
    int64_t _in = 0;
    int64_t _out = 0;
};
