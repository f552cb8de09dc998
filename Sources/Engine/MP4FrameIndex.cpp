#include "MP4Reader.h"

#include <algorithm>

// The frame index: every sample of the video and audio tracks with its file offset, size and
// decode time, ordered by time.

namespace {

// Calls emit(sampleIndex, offset, size) for each sample, chunk by chunk, in stsc order. The walk
// stops when the sample sizes or the chunk offsets run out, whatever the runs promise.
template<typename Emit>
void walkChunks(const std::vector<MP4Record> &runs, const std::vector<quint32> &chunkOffsets,
                const std::vector<quint32> &sizes, Emit emit)
{
    const qint64 chunkCount = qint64(chunkOffsets.size());
    size_t sample = 0;
    for (size_t k = 0; k < runs.size() && sample < sizes.size(); ++k) {
        // A run without samples adds nothing, and walking its chunks anyway would let a damaged
        // table cost runs times chunks; every chunk visited below now yields a sample.
        if (runs[k].samplePerChunk == 0)
            continue;
        const qint64 firstChunk = std::max<qint64>(runs[k].firstChunk, 1);
        const qint64 lastChunk = std::min(
            k + 1 < runs.size() ? qint64(runs[k + 1].firstChunk) - 1 : chunkCount, chunkCount);
        for (qint64 chunk = firstChunk; chunk <= lastChunk && sample < sizes.size(); ++chunk) {
            qint64 offset = chunkOffsets[size_t(chunk - 1)];
            for (quint32 i = 0; i < runs[k].samplePerChunk && sample < sizes.size(); ++i) {
                emit(sample, offset, sizes[sample]);
                offset += sizes[sample];
                ++sample;
            }
        }
    }
}

// A track without a usable time scale puts every frame at 0 rather than dividing by it.
double decodeTime(size_t sampleIndex, qint32 duration, double timeScale)
{
    return timeScale > 0 ? double(sampleIndex) * duration / timeScale : 0.0;
}

}  // namespace

const std::vector<MP4Frame> &MP4Reader::readFrames()
{
    frames.clear();
    frames.reserve(videoSamples.size() + audioSamples.size());

    std::vector<quint32> keySamples = syncSamples;
    std::sort(keySamples.begin(), keySamples.end());
    size_t compositionRun = 0;
    quint64 usedInRun = 0;
    walkChunks(videoSamplesToChunks, videoChunkOffsets, videoSamples,
               [&](size_t sample, qint64 offset, quint32 size) {
                   MP4Frame frame;
                   frame.type = MP4Frame::kVideo;
                   frame.size = size;
                   frame.offset = offset;
                   frame.timestamp = decodeTime(sample, videoSampleDuration, videoTimeScale);
                   frame.keyFrame = std::binary_search(keySamples.begin(), keySamples.end(),
                                                       quint32(sample + 1));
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

    walkChunks(audioSamplesToChunks, audioChunkOffsets, audioSamples,
               [&](size_t sample, qint64 offset, quint32 size) {
                   MP4Frame frame;
                   frame.type = MP4Frame::kAudio;
                   frame.size = size;
                   frame.offset = offset;
                   frame.timestamp = decodeTime(sample, audioSampleDuration, audioTimeScale);
                   frames.push_back(frame);
               });

    std::sort(frames.begin(), frames.end(),
              [](const MP4Frame &a, const MP4Frame &b) { return a.compareMP4Frame(b) < 0; });
    return frames;
}
