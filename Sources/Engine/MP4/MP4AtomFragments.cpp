#include "MP4Atom.h"

#include "ParserLogging.h"

#include <algorithm>

// The boxes of a fragmented file: the track header's track number, the movie's per-track defaults
// (trex) and each fragment's track header, decode time and sample runs.

void MP4Atom::readTkhd(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    data.getBytes(version == 1 ? 16 : 8);  // creation and modification times
    trackId = quint32(data.getInt32());
}

void MP4Atom::readTrex(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    trackId = quint32(data.getInt32());
    data.getInt32();  // sample description index
    defaultSampleDuration = quint32(data.getInt32());
    defaultSampleSize = quint32(data.getInt32());
    defaultSampleFlags = quint32(data.getInt32());
}

void MP4Atom::readTfhd(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    trackId = quint32(data.getInt32());
    if (flags & kTfhdBaseDataOffset)
        baseDataOffset = data.getInt64();
    if (flags & kTfhdSampleDescription)
        data.getInt32();
    if (flags & kTfhdDefaultDuration)
        defaultSampleDuration = quint32(data.getInt32());
    if (flags & kTfhdDefaultSize)
        defaultSampleSize = quint32(data.getInt32());
    if (flags & kTfhdDefaultFlags)
        defaultSampleFlags = quint32(data.getInt32());
}

void MP4Atom::readTfdt(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    baseMediaDecodeTime = version == 1 ? data.getInt64() : qint64(quint32(data.getInt32()));
}

void MP4Atom::readTrun(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    entryCount = data.getInt32();
    if (flags & kTrunDataOffset)
        dataOffset = data.getInt32();
    if (flags & kTrunFirstSampleFlags)
        firstSampleFlags = quint32(data.getInt32());
    const quint64 entrySize = 4
        * quint64(bool(flags & kTrunDuration) + bool(flags & kTrunSize) + bool(flags & kTrunFlags)
                  + bool(flags & kTrunCompositionOffset));
    // Samples that take no bytes here are counted, not stored: the reader makes them from the
    // defaults, as many as the file has room for.
    if (entrySize == 0)
        return;
    const quint64 promised = quint32(entryCount);
    runSamples.reserve(size_t(std::min(promised, data.remaining() / entrySize)));
    for (quint64 i = 0; i < promised && data.remaining() >= entrySize; ++i) {
        MP4TrackRunSample sample;
        if (flags & kTrunDuration)
            sample.duration = quint32(data.getInt32());
        if (flags & kTrunSize)
            sample.size = quint32(data.getInt32());
        if (flags & kTrunFlags)
            sample.flags = quint32(data.getInt32());
        if (flags & kTrunCompositionOffset)
            sample.compositionOffset = data.getInt32();
        runSamples.push_back(sample);
    }
}
