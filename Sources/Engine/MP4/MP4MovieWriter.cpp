/*
 * Builds a moov box for samples that lie back to back in a new file. One pass over the samples in
 * movie() turns them into two sets of tables, pictures and sound, starting a chunk wherever the
 * track changes. trackBox() then writes a track around each set and sampleTables() its index. File
 * offsets come only from adding sample sizes to mediaStart, so the media data has to be written in
 * the same order and without gaps. Boxes nest by open and close calls, which have to stay paired.
 */
#include "MP4MovieWriter.h"

#include "MP4Atom.h"
#include "MP4BoxWriter.h"

#include <limits>

namespace {

constexpr quint32 kMovieTimeScale = 1000;
// 1.0 in 16.16 fixed point.
constexpr quint32 kUnity = 0x00010000;

// chunkOffsets and samplesPerChunk run in parallel, one entry a chunk.
struct TrackTables {
    std::vector<quint32> sizes;
    std::vector<quint64> chunkOffsets;
    std::vector<quint32> samplesPerChunk;
    std::vector<quint32> syncSamples;
    // Composition offsets in ticks, one a sample; empty for none.
    std::vector<quint32> compositionOffsets;
};

// Rounds down: 3003 ticks at 30000 a second give 100 ms. A time scale of 0 gives 0 instead of a
// division by zero.
quint64 toMovieTime(quint64 ticks, quint32 timeScale)
{
    return timeScale ? ticks * kMovieTimeScale / timeScale : 0;
}

void matrix(MP4BoxWriter &box)
{
    // The identity matrix; its last column is 2.30 fixed point, where 0x40000000 is 1.0.
    for (quint32 value : {kUnity, 0u, 0u, 0u, kUnity, 0u, 0u, 0u, 0x40000000u})
        box.u32(value);
}

void sampleTables(MP4BoxWriter &box, const MP4TrackTemplate &track, const TrackTables &tables, bool video)
{
    box.open("stbl");
    box.bytes(track.sampleDescription);

    box.openFull("stts", 0, 0);
    // All samples of a track share one duration, so a single run covers them; an empty track has
    // no run.
    box.u32(tables.sizes.empty() ? 0 : 1);
    if (!tables.sizes.empty()) {
        box.u32(quint32(tables.sizes.size()));
        box.u32(track.sampleDuration);
    }
    box.close();

    if (!tables.compositionOffsets.empty()) {
        std::vector<std::pair<quint32, quint32>> runs;
        // Equal neighbours share a run: offsets 2, 2, 0 become (2 samples, 2) and (1 sample, 0). A
        // new run starts at count 0 because the increment below counts its first sample too.
        for (quint32 offset : tables.compositionOffsets) {
            if (runs.empty() || runs.back().second != offset)
                runs.emplace_back(0, offset);
            ++runs.back().first;
        }
        box.openFull("ctts", 0, 0);
        box.u32(quint32(runs.size()));
        for (const auto &[count, offset] : runs) {
            box.u32(count);
            box.u32(offset);
        }
        box.close();
    }

    // Written even when no key frame was found: an empty table says that no picture is one, while
    // a missing table would say that all are.
    if (video) {
        box.openFull("stss", 0, 0);
        box.u32(quint32(tables.syncSamples.size()));
        for (quint32 number : tables.syncSamples)
            box.u32(number);
        box.close();
    }

    box.openFull("stsc", 0, 0);
    std::vector<std::pair<quint32, quint32>> runs;
    // An entry is needed only where the count changes, and chunks are numbered from 1: counts 3,
    // 3, 2 give (1, 3) and (3, 2).
    for (size_t chunk = 0; chunk < tables.samplesPerChunk.size(); ++chunk) {
        if (runs.empty() || runs.back().second != tables.samplesPerChunk[chunk])
            runs.emplace_back(quint32(chunk + 1), tables.samplesPerChunk[chunk]);
    }
    box.u32(quint32(runs.size()));
    for (const auto &[firstChunk, count] : runs) {
        box.u32(firstChunk);
        box.u32(count);
        box.u32(1);
    }
    box.close();

    box.openFull("stsz", 0, 0);
    // A common size of 0 says that a table with the size of each sample follows.
    box.u32(0);
    box.u32(quint32(tables.sizes.size()));
    for (quint32 size : tables.sizes)
        box.u32(size);
    box.close();

    // Offsets only grow from chunk to chunk, so the last one decides whether 32 bits hold them
    // all.
    const bool wide = !tables.chunkOffsets.empty()
        && tables.chunkOffsets.back() > std::numeric_limits<quint32>::max();
    box.openFull(wide ? "co64" : "stco", 0, 0);
    box.u32(quint32(tables.chunkOffsets.size()));
    for (quint64 offset : tables.chunkOffsets) {
        if (wide)
            box.u64(offset);
        else
            box.u32(quint32(offset));
    }
    box.close();
    box.close();
}

void trackBox(MP4BoxWriter &box, const MP4TrackTemplate &track, const TrackTables &tables, quint32 id)
{
    const bool video = track.handler == quint32(fourCC("vide"));
    const quint64 mediaDuration = quint64(tables.sizes.size()) * track.sampleDuration;
    // The edit drops the sound's priming samples, as the camera's own file does; for pictures
    // shown out of their stored order it skips the delay of the first one shown, and every
    // picture is shown.
    const bool edit = track.editMediaTime > 0 && quint64(track.editMediaTime) < mediaDuration;
    const bool reordered = !tables.compositionOffsets.empty();
    // For 1000 sound samples of 1024 ticks and an edit of 2112, 1021888 ticks are shown, which at
    // 48000 a second is 21289 ms.
    const quint64 shown = edit && !reordered ? mediaDuration - quint64(track.editMediaTime) : mediaDuration;
    const quint64 duration = toMovieTime(shown, track.timeScale);

    box.open("trak");
    // Flags 3 mark the track as enabled and used in the movie.
    box.openFull("tkhd", 0, 3);
    box.u32(0);
    box.u32(0);
    box.u32(id);
    box.u32(0);
    box.u32(quint32(duration));
    box.zeros(8);
    box.u16(0);
    box.u16(video ? 0 : 1);
    box.u16(video ? 0 : 0x0100);
    box.u16(0);
    matrix(box);
    box.u32(track.width);
    box.u32(track.height);
    box.close();

    if (edit) {
        box.open("edts");
        box.openFull("elst", 0, 0);
        box.u32(1);
        // The length of an edit counts in the movie's time scale, but its start below in the
        // track's own.
        box.u32(quint32(duration));
        box.u32(quint32(track.editMediaTime));
        box.u32(kUnity);
        box.close();
        box.close();
    }

    box.open("mdia");
    box.openFull("mdhd", 0, 0);
    box.u32(0);
    box.u32(0);
    box.u32(track.timeScale);
    box.u32(quint32(mediaDuration));
    box.u16(0x55C4);  // "und"
    box.u16(0);
    box.close();

    box.openFull("hdlr", 0, 0);
    box.u32(0);
    box.u32(track.handler);
    box.zeros(12);
    // 13 bytes take in the terminating zero after the 12 letters of either name.
    box.bytes(QByteArray(video ? "VideoHandler" : "SoundHandler", 13));
    box.close();

    box.open("minf");
    if (video) {
        box.openFull("vmhd", 0, 1);
        box.zeros(8);
    } else {
        box.openFull("smhd", 0, 0);
        box.zeros(4);
    }
    box.close();
    box.open("dinf");
    box.openFull("dref", 0, 0);
    box.u32(1);
    // Flag 1 says that the media data is in this same file, so no location follows.
    box.openFull("url ", 0, 1);
    box.close();
    box.close();
    box.close();
    sampleTables(box, track, tables, video);
    box.close();
    box.close();
    box.close();
}

}  // namespace

QByteArray MP4MovieWriter::movie(const MP4RepairReference &reference, const std::vector<MP4RecoveredSample> &samples,
                                 quint64 mediaStart, const std::vector<qint32> &pictureOffsets,
                                 qint32 pictureDelay)
{
    TrackTables tables[2];
    quint64 offset = mediaStart;
    // Matches neither track, so the first sample opens a chunk.
    int lastTrack = -1;
    for (const MP4RecoveredSample &sample : samples) {
        const int track = sample.video ? 0 : 1;
        TrackTables &t = tables[track];
        // From mediaStart 1000, a picture of 500 bytes, sounds of 20 and 30 and another picture
        // give picture chunks at 1000 and 1550 and one sound chunk at 1500.
        if (track != lastTrack) {
            t.chunkOffsets.push_back(offset);
            t.samplesPerChunk.push_back(0);
            lastTrack = track;
        }
        ++t.samplesPerChunk.back();
        t.sizes.push_back(sample.size);
        // Sync samples are numbered from 1, and the size was added just above, so the count is
        // this sample's number.
        if (sample.video && sample.keyFrame)
            t.syncSamples.push_back(quint32(t.sizes.size()));
        if (sample.video && t.sizes.size() <= pictureOffsets.size())
            t.compositionOffsets.push_back(quint32(pictureOffsets[t.sizes.size() - 1]) * reference.video.sampleDuration);
        offset += sample.size;
    }
    // With fewer offsets than pictures the table would be incomplete, so it is dropped whole;
    // surplus offsets are ignored.
    if (tables[0].compositionOffsets.size() != tables[0].sizes.size())
        tables[0].compositionOffsets.clear();
    MP4TrackTemplate video = reference.video;
    // Pictures shown in another order than stored: the edit list starts the movie at the first
    // picture shown, however the reference's did.
    if (!tables[0].compositionOffsets.empty())
        video.editMediaTime = qint64(pictureDelay) * reference.video.sampleDuration;

    // Sound samples left out here still moved the offsets of the pictures after them.
    const bool withSound = reference.audio.present && !tables[1].sizes.empty();
    quint64 duration = toMovieTime(quint64(tables[0].sizes.size()) * reference.video.sampleDuration,
                                   reference.video.timeScale);
    if (withSound) {
        duration = std::max(duration, toMovieTime(quint64(tables[1].sizes.size()) * reference.audio.sampleDuration,
                                                  reference.audio.timeScale));
    }

    MP4BoxWriter box;
    box.open("moov");
    box.openFull("mvhd", 0, 0);
    box.u32(0);
    box.u32(0);
    box.u32(kMovieTimeScale);
    box.u32(quint32(duration));
    box.u32(kUnity);
    box.u16(0x0100);
    box.zeros(10);
    matrix(box);
    box.zeros(24);
    // The next free track id, one above those given out below.
    box.u32(withSound ? 3 : 2);
    box.close();
    trackBox(box, video, tables[0], 1);
    if (withSound)
        trackBox(box, reference.audio, tables[1], 2);
    box.close();
    return box.data();
}
