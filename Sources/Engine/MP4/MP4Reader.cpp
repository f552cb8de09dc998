/*
 * Reads the top-level boxes of an MP4 or QuickTime file in order and copies what playback needs
 * from their parsed trees into the reader's members. readData() drives the loop, and each box is
 * checked before its contents are taken. A moov is followed down through its tracks to the sample
 * tables, which buildFrameIndex() later joins into frames. Only the first usable track of each
 * kind is indexed, and flags set on the way down enforce this. A result of 0 means that reading
 * ended normally, a negative one that the file was refused.
 */
#include "MP4Reader.h"

#include "ParserLogging.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <new>

namespace {

QString typeText(const MP4Atom &atom)
{
    return MP4Atom::intToType(atom.type);
}

}  // namespace

// Running out of memory gives 0, the same result as a normal end, so a caller has to judge by the
// members what was read.
int MP4Reader::readData(IFBytesData &data)
{
    try {
        return decodeHeader(data);
    } catch (const std::bad_alloc &) {
        // Reading ends as at a malformed box; what came before is kept.
        qCDebug(lcMp4, "Out of memory reading the boxes");
        return 0;
    }
}

int MP4Reader::decodeHeader(IFBytesData &data)
{
    // Taken before any box is read; readStbl() later uses it to bound sample counts that the file
    // merely claims.
    _fileLength = data.remaining();
    bool first = true;
    // Fewer than four bytes cannot hold even the size field of a box.
    while (data.remaining() >= 4) {
        // Parsing moves the cursor, so the start has to be noted first; the offsets kept for mdat,
        // moov and udat are of the box header, not of its contents.
        const qint64 start = qint64(data.position());
        auto atom = MP4Atom::createAtomFromData(data);
        if (!atom)
            break;
        const bool isFirst = first;
        first = false;
        if (const int result = takeTopLevelAtom(*atom, isFirst, start, qint64(data.position())))
            return result;
    }
    // Still true only if not one box could be parsed, which counts as a file of another format. A
    // malformed box after a good one just ends the reading.
    return first ? -2 : 0;
}

// Returns 0 to go on with the next box; any other value ends the loop in decodeHeader() and
// becomes its result.
int MP4Reader::takeTopLevelAtom(const MP4Atom &atom, bool isFirst, qint64 start, qint64 end)
{
    if (isFirst) {
        if (!acceptFirstAtom(atom))
            return -2;
        // An ftyp box is only noted.
        if (startsWithFtyp)
            return 0;
    }
    // Comes before the box is handled, so nothing is copied from a refused one, while what earlier
    // boxes gave stays in place.
    if (const int refused = refusal(atom))
        return refused;
    handleTopLevelAtom(atom, start, end);
    return 0;
}

// Also sets startsWithFtyp, which takeTopLevelAtom() reads right after the call, so it has to run
// first.
bool MP4Reader::acceptFirstAtom(const MP4Atom &atom)
{
    qCDebug(lcMp4, "%s", qUtf8Printable(typeText(atom)));
    // This comparison ignores case, while the types in the switch below have to match exactly.
    startsWithFtyp = typeText(atom).compare(QLatin1String("ftyp"), Qt::CaseInsensitive) == 0;
    // QuickTime files written before ftyp existed start with one of these.
    switch (atom.type) {
    case fourCC("moov"):
    case fourCC("mdat"):
    case fourCC("wide"):
    case fourCC("free"):
        return true;
    default:
        return startsWithFtyp;
    }
}

// Gives 0 for a box that may be handled, -3 for an oversized moov and -4 for a moov or moof nested
// too deep. The nesting check matters because a tree cut off at the limit could lack tables.
int MP4Reader::refusal(const MP4Atom &atom) const
{
    if (atom.type == fourCC("moov") && atom.size > kMaxMoovSize) {
        qCDebug(lcMp4, "moov of %lld bytes is too large to read", atom.size);
        return -3;
    }
    // Only the boxes both walks read whole count; a udat too deep keeps what it could read.
    if (atom.nestedTooDeep && (atom.type == fourCC("moov") || atom.type == fourCC("moof"))) {
        qCDebug(lcMp4, "%s nests boxes deeper than %d levels", qUtf8Printable(typeText(atom)),
                MP4Atom::kMaxDepth);
        return -4;
    }
    return 0;
}

// cursorPosition, the place just after the box, serves only the log; start is what gets stored.
void MP4Reader::handleTopLevelAtom(const MP4Atom &atom, qint64 start, qint64 cursorPosition)
{
    switch (atom.type) {
    case fourCC("FWVR"):
        qCDebug(lcMp4, " atom: FWVR\n");
        break;
    case fourCC("free"):
    case fourCC("wide"):
        break;
    case fourCC("mdat"):
        qCDebug(lcMp4, "mdat size: %lld, position: %d", atom.size, int(cursorPosition));
        // With several mdat boxes the last one read wins.
        mdatOffset = start;
        break;
    case fourCC("moov"):
        qCDebug(lcMp4, "Type %s", qUtf8Printable(typeText(atom)));
        qCDebug(lcMp4, "moov children: %d", int(atom.children.size()));
        moovOffset = start;
        readMoov(atom);
        break;
    case fourCC("moof"):
        readMoof(atom, start);
        break;
    case fourCC("udat"): {
        udatOffset = start;
        const MP4Atom *gpsr = atom.lookup(fourCC("GPSR"), 0);
        const MP4Atom *sens = atom.lookup(fourCC("SENS"), 0);
        // An empty optional means that the udat has no such box, as distinct from a box without
        // bytes. A later udat replaces both values, even with none.
        GPSRBytes = gpsr ? std::optional<QByteArray>(gpsr->GPSRBytes) : std::nullopt;
        SENSBytes = sens ? std::optional<QByteArray>(sens->SENSBytes) : std::nullopt;
        break;
    }
    default:
        qCDebug(lcMp4, "unexpected atom: %s", qUtf8Printable(typeText(atom)));
        break;
    }
}

// Tracks come first and mvex second, whatever their order in the file, because the defaults in
// trex are matched by the track ids collected in the first loop.
void MP4Reader::readMoov(const MP4Atom &moov)
{
    // Looks at the first three tracks at most; one without a media box is passed over.
    for (int number = 0; number < 3; ++number) {
        const MP4Atom *trak = moov.lookup(fourCC("trak"), number);
        if (!trak)
            continue;
        qCDebug(lcMp4, "Track atom found");
        qCDebug(lcMp4, "trak children: %d", int(trak->children.size()));
        const MP4Atom *mdia = trak->lookup(fourCC("mdia"), 0);
        if (!mdia)
            continue;
        qCDebug(lcMp4, "Media atom found");
        const quint8 kind = readMdia(*mdia);
        // readMdia() gives 0 for a track that was not indexed, so its id is not taken. With video
        // 1, sound 2 and a second sound track 3, the sound id stays 2.
        const MP4Atom *tkhd = trak->lookup(fourCC("tkhd"), 0);
        if (kind && tkhd)
            (kind == MP4Frame::kVideo ? _videoFragments : _audioFragments).id = tkhd->trackId;
    }
    const MP4Atom *mvex = moov.lookup(fourCC("mvex"), 0);
    for (int number = 0; mvex && number < MP4Atom::kMaxChildrenOfOneType; ++number) {
        const MP4Atom *trex = mvex->lookup(fourCC("trex"), number);
        if (!trex)
            break;
        for (FragmentTrack *track : {&_videoFragments, &_audioFragments}) {
            // An id of 0 means that no such track was found; without this test a trex naming track
            // 0 would match it.
            if (track->id != 0 && track->id == trex->trackId) {
                track->defaults.duration = trex->defaultSampleDuration;
                track->defaults.size = trex->defaultSampleSize;
                track->defaults.flags = trex->defaultSampleFlags;
            }
        }
    }
}

// The kind of track the media box holds when its tables went into the index (MP4Frame::kVideo or
// kAudio), else 0.
quint8 MP4Reader::readMdia(const MP4Atom &mdia)
{
    // Has to come before the handler is read, since readHdlr() copies _timeScale to the kind of
    // track it finds.
    if (const MP4Atom *mdhd = mdia.lookup(fourCC("mdhd"), 0)) {
        qCDebug(lcMp4, "Media data header atom found");
        _timeScale = mdhd->timeScale;
        qCDebug(lcMp4, "Time scale %d", _timeScale);
    }
    const MP4Atom *hdlr = mdia.lookup(fourCC("hdlr"), 0);
    // Without a handler box the value is 0, which is neither kind, so the track is skipped below.
    const qint32 handler = hdlr ? readHdlr(*hdlr) : 0;
    // The handler says what a track holds; text, metadata and other tracks have no frames here,
    // and only the first track of each kind is indexed.
    const bool video = handler == qint32(fourCC("vide"));
    const bool sound = handler == qint32(fourCC("soun"));
    if (!(video || sound) || (video ? _videoTrackRead : _audioTrackRead))
        return 0;
    // Returning here or at a missing stbl leaves the track-read flag unset, so a later track of
    // the same kind can still be indexed and bring its own time scale.
    const MP4Atom *minf = mdia.lookup(fourCC("minf"), 0);
    if (!minf)
        return 0;
    qCDebug(lcMp4, "Media info atom found");
    if (minf->lookup(fourCC("smhd"), 0))
        qCDebug(lcMp4, "Sound header atom found");
    if (minf->lookup(fourCC("vmhd"), 0))
        qCDebug(lcMp4, "Video header atom found");
    const MP4Atom *stbl = minf->lookup(fourCC("stbl"), 0);
    if (!stbl)
        return 0;
    qCDebug(lcMp4, "Sample table atom found");
    qCDebug(lcMp4, "Sound stbl children: %d", int(stbl->children.size()));
    (video ? _videoTrackRead : _audioTrackRead) = true;
    readStbl(*stbl, video);
    return video ? MP4Frame::kVideo : MP4Frame::kAudio;
}

// Returns the raw handler code. hasVideo and hasAudio say only that such a handler was seen; the
// track may still turn out to have no tables.
qint32 MP4Reader::readHdlr(const MP4Atom &hdlr)
{
    qCDebug(lcMp4, "Handler ref atom found");
    const QString handler = MP4Atom::intToType(quint32(hdlr.handlerType));
    qCDebug(lcMp4, "Handler type: %s", qUtf8Printable(handler));
    if (handler == QLatin1String("vide")) {
        hasVideo = true;
        // A later track of the kind is not indexed, so its time scale would not fit the index.
        if (_timeScale > 0 && !_videoTrackRead) {
            videoTimeScale = _timeScale;
            qCDebug(lcMp4, "Video time scale: %f", videoTimeScale);
        }
    } else if (handler == QLatin1String("soun")) {
        hasAudio = true;
        if (_timeScale > 0 && !_audioTrackRead) {
            audioTimeScale = _timeScale;
            qCDebug(lcMp4, "Audio time scale: %f", audioTimeScale);
        }
    }
    return hdlr.handlerType;
}

// Copies the tables of one track to the video or the sound members. A table the track lacks leaves
// its member as it was, and the tables are not checked against each other: walkChunks() copes with
// counts that disagree.
void MP4Reader::readStbl(const MP4Atom &stbl, bool video)
{
    if (const MP4Atom *stsd = stbl.lookup(fourCC("stsd"), 0))
        readStsd(*stsd);
    if (const MP4Atom *stsc = stbl.lookup(fourCC("stsc"), 0)) {
        qCDebug(lcMp4, "Sample to chunk atom found");
        (video ? videoSamplesToChunks : audioSamplesToChunks) = stsc->records;
        qCDebug(lcMp4, "Record count: %d", int(stsc->records.size()));
        if (!stsc->records.empty()) {
            const MP4Record &first = stsc->records.front();
            qCDebug(lcMp4, "Record data: Description index=%d Samples per chunk=%d",
                    int(first.sampleDescription), int(first.samplePerChunk));
        }
    }
    // The 64-bit table is looked for only when there is no 32-bit one; both arrive in the same
    // list of chunk offsets.
    const MP4Atom *stco = stbl.lookup(fourCC("stco"), 0);
    if (!stco)
        stco = stbl.lookup(fourCC("co64"), 0);
    if (stco) {
        qCDebug(lcMp4, "Chunk offset atom found");
        (video ? videoChunkOffsets : audioChunkOffsets) = stco->chunks;
        qCDebug(lcMp4, "Chunk count: %d", int(stco->chunks.size()));
    }
    const MP4Atom *stss = stbl.lookup(fourCC("stss"), 0);
    if (stss && video) {
        qCDebug(lcMp4, "Sync sample atom found");
        // Tells an empty table from a missing one: buildFrameIndex() takes every picture for a key
        // frame when there is no table, but none when the table is empty.
        hasSyncSamples = true;
        syncSamples = stss->syncSamples;
        qCDebug(lcMp4, "Keyframes: %d", int(syncSamples.size()));
    }
    if (const MP4Atom *stsz = stbl.lookup(fourCC("stsz"), 0)) {
        qCDebug(lcMp4, "Sample size atom found");
        auto &sizes = video ? videoSamples : audioSamples;
        sizes = stsz->samples;
        if (stsz->sampleSize != 0) {
            // Every sample has the one size. The count comes from the file, so it is held to the
            // samples of that size the file has room for, and to the ceiling of counted samples.
            const quint64 room = _fileLength / quint32(stsz->sampleSize);
            // In a file of 1000000 bytes with samples of 500, a claimed count of 5000000 is cut to
            // 2000, or lower if the ceiling is. The cast to quint32 keeps a count above the signed
            // range from turning into a huge 64-bit number.
            sizes.assign(size_t(std::min({quint64(quint32(stsz->entryCount)), room, kMaxCountedSamples})),
                         quint32(stsz->sampleSize));
        }
        // Holds for both ways of giving sizes, the table and the single size.
        if (sizes.size() > kMaxSamplesPerTrack)
            sizes.resize(size_t(kMaxSamplesPerTrack));
        if (video) {
            videoSampleCount = qint32(videoSamples.size());
            qCDebug(lcMp4, "Sample video count: %d", videoSampleCount);
        } else {
            qCDebug(lcMp4, "Sample audio count: %d", int(audioSamples.size()));
        }
        qCDebug(lcMp4, "Sample size: %d", int(sizes.size()));
    }
    if (const MP4Atom *stts = stbl.lookup(fourCC("stts"), 0)) {
        qCDebug(lcMp4, "Time to sample atom found");
        // The duration of the first run also becomes the track's default, but DecodeClock goes by
        // the runs themselves and falls back on the default only when they cover no sample.
        const auto &runs = stts->timeToSamplesRecords;
        (video ? videoTimeToSamples : audioTimeToSamples) = runs;
        qCDebug(lcMp4, "Record count: %d", int(runs.size()));
        // Without runs the track keeps its default sample duration.
        if (!runs.empty()) {
            qCDebug(lcMp4, "Record data: Consecutive samples=%d Duration=%d",
                    int(runs.front().consecutiveSamples), int(runs.front().sampleDuration));
            (video ? videoSampleDuration : audioSampleDuration) = qint32(runs.front().sampleDuration);
        }
    }
    // These offsets do not change the decode times; buildFrameIndex() puts them, in ticks, into
    // each picture's timeOffset.
    const MP4Atom *ctts = stbl.lookup(fourCC("ctts"), 0);
    if (ctts && video) {
        qCDebug(lcMp4, "Time to sample atom found");
        compositionTimes = ctts->comptimeToSamplesRecords;
        qCDebug(lcMp4, "Record count: %d", int(compositionTimes.size()));
    }
}

// Called for the track of either kind, so it looks for sound and picture entries alike. Of the
// picture entries one is used: avc1 before hvc1 before hev1.
void MP4Reader::readStsd(const MP4Atom &stsd)
{
    qCDebug(lcMp4, "Sample description atom found, containing %d children", int(stsd.children.size()));
    if (const MP4Atom *mp4a = stsd.lookup(fourCC("mp4a"), 0)) {
        qCDebug(lcMp4, "MP4 audio atom found, containing %d children", int(mp4a->children.size()));
        audioCodecId = QStringLiteral("mp4a");
        qCDebug(lcMp4, "Sample size: %d", mp4a->sampleSize);
        // The handler was read earlier, so a rate of at least 1 here replaces the time scale it
        // took from mdhd, and sound timestamps are then worked out with this rate.
        if (mp4a->timeScale >= 1)
            audioTimeScale = mp4a->timeScale;
        audioChannels = mp4a->channelCount;
        qCDebug(lcMp4, "Sample rate (audio time scale): %f", audioTimeScale);
        qCDebug(lcMp4, "Channels: %d", audioChannels);
        if (const MP4Atom *esds = mp4a->lookup(fourCC("esds"), 0))
            readEsds(*esds);
    }
    if (const MP4Atom *avc1 = stsd.lookup(fourCC("avc1"), 0))
        readAvc1(*avc1);
    else if (const MP4Atom *hvc1 = stsd.lookup(fourCC("hvc1"), 0))
        readHevc(*hvc1);
    else if (const MP4Atom *hev1 = stsd.lookup(fourCC("hev1"), 0))
        readHevc(*hev1);
}

// The codec id keeps the entry's own type, since hvc1 promises that the parameter sets are in the
// sample description while hev1 also allows them in the stream. Without an hvcC box only the id is
// set.
void MP4Reader::readHevc(const MP4Atom &entry)
{
    videoCodecId = typeText(entry);
    if (const MP4Atom *hvcC = entry.lookup(fourCC("hvcC"), 0)) {
        hevcProfile = hvcC->hevcProfile;
        hevcLevel = hvcC->hevcLevel;
        videoDecoderBytes = hvcC->videoConfigBytes;
    }
}

void MP4Reader::readAvc1(const MP4Atom &avc1)
{
    qCDebug(lcMp4, "AVC1 children: %d", int(avc1.children.size()));
    videoCodecId = QStringLiteral("avc1");
    const MP4Atom *avcC = avc1.lookup(fourCC("avcC"), 0);
    // The decoder configuration normally lies directly in avc1; if it is not there, it is also
    // looked for inside a pasp box.
    if (!avcC) {
        if (const MP4Atom *pasp = avc1.lookup(fourCC("pasp"), 0)) {
            qCDebug(lcMp4, "PASP children: %d", int(pasp->children.size()));
            avcC = pasp->lookup(fourCC("avcC"), 0);
        }
    }
    // The codec id is already set by now, but profile, level and decoder bytes stay as they were.
    if (!avcC)
        return;
    avcLevel = avcC->avcLevel;
    qCDebug(lcMp4, "AVC level: %d", avcLevel);
    avcProfile = avcC->avcProfile;
    qCDebug(lcMp4, "AVC Profile: %d", avcProfile);
    qCDebug(lcMp4, "AVCC size: %d", int(avcC->children.size()));
    videoDecoderBytes = avcC->videoConfigBytes;
}

void MP4Reader::readEsds(const MP4Atom &esds)
{
    qCDebug(lcMp4, "Elementary stream descriptor atom found, containing %d children",
            int(esds.children.size()));
    if (esds.esdDescriptor) {
        // Goes two levels below the ES descriptor: its children are searched for a child of their
        // own holding the decoder-specific information.
        for (const auto &config : esds.esdDescriptor->children) {
            for (const auto &info : config->children) {
                // Tag 5 is the decoder-specific information. The break leaves only the inner loop,
                // so a later configuration that has one replaces these bytes.
                if (info->type == 5) {
                    audioDecoderBytes = info->dsID;
                    break;
                }
            }
        }
    }
    // The first byte is read below, so there has to be one; without it the codec type keeps its
    // value.
    if (audioDecoderBytes.isEmpty())
        return;
    // The top five bits of an AAC configuration are the audio object type: a first byte of 0x12
    // gives 2, AAC LC. The cast to uchar matters for types from 16 up, where a signed char would
    // be negative and match no case.
    switch (uchar(audioDecoderBytes.at(0)) >> 3) {
    case 1:
        qCDebug(lcMp4, "Audio type AAC Main");
        audioCodecType = 0;
        break;
    case 2:
        qCDebug(lcMp4, "Audio type AAC LC");
        audioCodecType = 1;
        break;
    case 17:
        qCDebug(lcMp4, "Audio type ER AAC LC");
        audioCodecType = 1;
        break;
    case 3:
        qCDebug(lcMp4, "Audio type AAC SBR");
        audioCodecType = 2;
        break;
    case 5:
    // Type 5 is spectral band replication and 29 adds parametric stereo; both count as HE here.
    case 29:
        qCDebug(lcMp4, "Audio type AAC HE");
        audioCodecType = 3;
        break;
    case 32:
    case 33:
    case 34:
        qCDebug(lcMp4, "Audio type MP3");
        audioCodecId = QStringLiteral("mp3");
        audioCodecType = 33;
        break;
    default:
        // A type without a case of its own gets the same value as AAC LC.
        audioCodecType = 1;
        break;
    }
}
