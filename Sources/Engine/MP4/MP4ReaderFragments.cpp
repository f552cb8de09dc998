#include "MP4Reader.h"

#include "ParserLogging.h"

#include <algorithm>

// The samples of movie fragments: each moof holds, per track, a header with the defaults and runs
// of samples whose data lies in the following mdat.

namespace {

// In the sample flags: the sample is not a sync sample.
constexpr quint32 kSampleIsNonSync = 0x10000;

}  // namespace

void MP4Reader::readMoof(const MP4Atom &moof, qint64 start)
{
    // Without a base of its own, a fragment's data follows that of the fragment before it.
    qint64 nextBase = start;
    for (int number = 0; number < MP4Atom::kMaxChildrenOfOneType; ++number) {
        const MP4Atom *traf = moof.lookup(fourCC("traf"), number);
        if (!traf)
            break;
        const MP4Atom *tfhd = traf->lookup(fourCC("tfhd"), 0);
        if (!tfhd || tfhd->trackId == 0)
            continue;
        const bool video = tfhd->trackId == _videoFragments.id;
        if (!video && tfhd->trackId != _audioFragments.id)
            continue;
        FragmentTrack &track = video ? _videoFragments : _audioFragments;
        const double timeScale = video ? videoTimeScale : audioTimeScale;

        MP4TrackRunSample defaults = track.defaults;
        if (tfhd->flags & MP4Atom::kTfhdDefaultDuration)
            defaults.duration = tfhd->defaultSampleDuration;
        if (tfhd->flags & MP4Atom::kTfhdDefaultSize)
            defaults.size = tfhd->defaultSampleSize;
        if (tfhd->flags & MP4Atom::kTfhdDefaultFlags)
            defaults.flags = tfhd->defaultSampleFlags;
        qint64 cursor = tfhd->flags & MP4Atom::kTfhdBaseDataOffset ? tfhd->baseDataOffset
            : tfhd->flags & MP4Atom::kTfhdDefaultBaseIsMoof ? start
                                                             : nextBase;
        const qint64 base = cursor;
        if (const MP4Atom *tfdt = traf->lookup(fourCC("tfdt"), 0))
            track.ticks = tfdt->baseMediaDecodeTime;

        for (int runNumber = 0; runNumber < MP4Atom::kMaxChildrenOfOneType; ++runNumber) {
            const MP4Atom *trun = traf->lookup(fourCC("trun"), runNumber);
            if (!trun)
                break;
            if (trun->flags & MP4Atom::kTrunDataOffset)
                cursor = base + trun->dataOffset;
            const bool stored = trun->flags
                & (MP4Atom::kTrunDuration | MP4Atom::kTrunSize | MP4Atom::kTrunFlags
                   | MP4Atom::kTrunCompositionOffset);
            const quint64 count = stored ? trun->runSamples.size() : quint32(trun->entryCount);
            for (quint64 i = 0; i < count; ++i) {
                const MP4TrackRunSample sample = stored ? trun->runSamples[size_t(i)] : defaults;
                const quint32 size = trun->flags & MP4Atom::kTrunSize ? sample.size : defaults.size;
                const quint32 duration = trun->flags & MP4Atom::kTrunDuration ? sample.duration
                                                                              : defaults.duration;
                quint32 sampleFlags = trun->flags & MP4Atom::kTrunFlags ? sample.flags : defaults.flags;
                if (i == 0 && (trun->flags & MP4Atom::kTrunFirstSampleFlags))
                    sampleFlags = trun->firstSampleFlags;
                // Counts come from the file: a sample must lie inside it, there are no more
                // samples than bytes, a run whose samples the trun does not list is held to the
                // ceiling of counted samples, and no track outgrows the ceiling of samples.
                if (cursor < 0 || quint64(cursor) + std::max<quint32>(size, 1) > _fileLength) {
                    qCDebug(lcMp4, "Fragment run of track %u passes the end of the file",
                            tfhd->trackId);
                    break;
                }
                if (track.samples >= kMaxSamplesPerTrack || fragmentFrames.size() >= _fileLength
                    || (!stored && track.countedSamples >= kMaxCountedSamples)) {
                    qCDebug(lcMp4, "Fragment run of track %u holds more samples than are indexed",
                            tfhd->trackId);
                    break;
                }
                ++track.samples;
                track.countedSamples += !stored;
                MP4Frame frame;
                frame.type = video ? MP4Frame::kVideo : MP4Frame::kAudio;
                frame.keyFrame = video && !(sampleFlags & kSampleIsNonSync);
                frame.timeOffset = video && (trun->flags & MP4Atom::kTrunCompositionOffset)
                    ? sample.compositionOffset
                    : 0;
                frame.size = size;
                frame.offset = cursor;
                frame.timestamp = timeScale > 0 ? double(track.ticks) / timeScale : 0.0;
                fragmentFrames.push_back(frame);
                cursor += size;
                track.ticks += duration;
            }
        }
        nextBase = cursor;
    }
}
