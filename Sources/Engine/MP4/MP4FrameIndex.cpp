#include "MP4Reader.h"

#include <algorithm>
#include <new>
#include <utility>

// The frame index: every sample of the video and audio tracks with its file offset, size and
// decode time, ordered by time.

namespace {

// Calls emit(sampleIndex, offset, size) for each sample, chunk by chunk, in stsc order. The walk
// stops when the sample sizes or the chunk offsets run out, whatever the runs promise, and visits
// each chunk at most once, so no table can give more frames than the track has samples.
template<typename Emit>
void walkChunks(const std::vector<MP4Record> &runs, const std::vector<quint64> &chunkOffsets,
                const std::vector<quint32> &sizes, Emit emit)
{
    const qint64 chunkCount = qint64(chunkOffsets.size());
    size_t sample = 0;
    qint64 nextChunk = 1;
    for (size_t k = 0; k < runs.size() && sample < sizes.size(); ++k) {
        // A run without samples adds nothing, and walking its chunks anyway would let a damaged
        // table cost runs times chunks; every chunk visited below now yields a sample.
        if (runs[k].samplePerChunk == 0)
            continue;
        const qint64 firstChunk = std::max<qint64>(runs[k].firstChunk, nextChunk);
        const qint64 lastChunk = std::min(
            k + 1 < runs.size() ? qint64(runs[k + 1].firstChunk) - 1 : chunkCount, chunkCount);
        for (qint64 chunk = firstChunk; chunk <= lastChunk && sample < sizes.size(); ++chunk) {
            qint64 offset = qint64(chunkOffsets[size_t(chunk - 1)]);
            for (quint32 i = 0; i < runs[k].samplePerChunk && sample < sizes.size(); ++i) {
                emit(sample, offset, sizes[sample]);
                offset += sizes[sample];
                ++sample;
            }
        }
        nextChunk = std::max(nextChunk, lastChunk + 1);
    }
}

// Decode times from the time-to-sample runs, one sample after the other. Samples past the last
// run keep its duration; a track without runs uses its default duration throughout.
class DecodeClock
{
public:
    DecodeClock(const std::vector<MP4TimeSampleRecord> &runs, qint32 defaultDuration, double timeScale)
        : _runs(runs), _duration(defaultDuration), _timeScale(timeScale)
    {
    }

    // The decode time of the next sample in seconds. A track without a usable time scale puts
    // every frame at 0 rather than dividing by it.
    double next()
    {
        while (_run < _runs.size() && _usedInRun >= _runs[_run].consecutiveSamples) {
            ++_run;
            _usedInRun = 0;
        }
        if (_run < _runs.size()) {
            _duration = qint64(_runs[_run].sampleDuration);
            ++_usedInRun;
        }
        const double time = _timeScale > 0 ? double(_ticks) / _timeScale : 0.0;
        _ticks += _duration;
        return time;
    }

private:
    const std::vector<MP4TimeSampleRecord> &_runs;
    size_t _run = 0;
    quint64 _usedInRun = 0;
    qint64 _duration = 0;
    qint64 _ticks = 0;
    double _timeScale = 0;
};

}  // namespace

const std::vector<MP4Frame> &MP4Reader::readFrames()
{
    try {
        buildFrameIndex();
    } catch (const std::bad_alloc &) {
        // An index too large for the memory left is no index, as for a file without tables.
        frames.clear();
        frames.shrink_to_fit();
    }
    return frames;
}

void MP4Reader::buildFrameIndex()
{
    frames.clear();
    frames.reserve(videoSamples.size() + audioSamples.size() + fragmentFrames.size());

    std::vector<quint32> keySamples = syncSamples;
    std::sort(keySamples.begin(), keySamples.end());
    size_t compositionRun = 0;
    quint64 usedInRun = 0;
    DecodeClock videoClock(videoTimeToSamples, videoSampleDuration, videoTimeScale);
    walkChunks(videoSamplesToChunks, videoChunkOffsets, videoSamples,
               [&](size_t sample, qint64 offset, quint32 size) {
                   MP4Frame frame;
                   frame.type = MP4Frame::kVideo;
                   frame.size = size;
                   frame.offset = offset;
                   frame.timestamp = videoClock.next();
                   // Without a sync sample table every sample is a key frame.
                   frame.keyFrame = !hasSyncSamples
                       || std::binary_search(keySamples.begin(), keySamples.end(), quint32(sample + 1));
                   if (!compositionTimes.empty()) {
                       while (compositionRun + 1 < compositionTimes.size()
                              && usedInRun >= compositionTimes[compositionRun].consecutiveSamples) {
                           ++compositionRun;
                           usedInRun = 0;
                       }
                       frame.timeOffset = compositionTimes[compositionRun].sampleOffset;
                       ++usedInRun;
                   }
                   frames.push_back(frame);
               });
    const size_t videoCount = frames.size();

    DecodeClock audioClock(audioTimeToSamples, audioSampleDuration, audioTimeScale);
    walkChunks(audioSamplesToChunks, audioChunkOffsets, audioSamples,
               [&](size_t, qint64 offset, quint32 size) {
                   MP4Frame frame;
                   frame.type = MP4Frame::kAudio;
                   frame.size = size;
                   frame.offset = offset;
                   frame.timestamp = audioClock.next();
                   frames.push_back(frame);
               });

    const size_t audioEnd = frames.size();
    frames.insert(frames.end(), fragmentFrames.begin(), fragmentFrames.end());
    // Each track's frames, and the fragments', nearly always come in order already: only a run
    // that does not is sorted, and the runs are merged, so a long index costs linear time.
    const auto before = [](const MP4Frame &a, const MP4Frame &b) { return a.compareMP4Frame(b) < 0; };
    const auto video = frames.begin() + std::ptrdiff_t(videoCount);
    const auto audio = frames.begin() + std::ptrdiff_t(audioEnd);
    for (const auto &[first, last] : {std::pair(frames.begin(), video), std::pair(video, audio), std::pair(audio, frames.end())}) {
        if (!std::is_sorted(first, last, before))
            std::sort(first, last, before);
    }
    std::inplace_merge(frames.begin(), video, audio, before);
    std::inplace_merge(frames.begin(), audio, frames.end(), before);
}
