/*
 * Learns from a sound recording what its tracks look like: the ftyp box, each track's sample
 * description, time scale and sample sizes, and which NAL unit types its pictures hold. MP4Reader
 * parses the file first and supplies codecs, sizes and frames. The file is then mapped and its
 * moov walked again for raw boxes and fields taken straight from the bytes. The NAL pattern comes
 * last, as it needs the length size, the codec and the mapping. A video track that cannot be used
 * fails the read, while such a sound track is merely dropped.
 */
#include "MP4RepairReference.h"

#include "MP4Reader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The reference's first pictures show its pattern; reading every one would only cost time.
constexpr size_t kPatternSamples = 300;

// A half-open byte range, begin included and end not. For a box it covers the header too, so its
// payload starts at begin + 8.
struct Span {
    qint64 begin = 0;
    qint64 end = 0;
};

quint32 be32(const uchar *p) { return qFromBigEndian<quint32>(p); }

// The first child box of that type inside [span.begin, span.end) of bytes, checked against the
// parent as the box reader checks it; skip is how many bytes of the parent's payload come before
// its children.
std::optional<Span> child(const QByteArray &bytes, Span span, const char (&type)[5], int skip = 0)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    qint64 at = span.begin + skip;
    while (span.end - at >= 8) {
        const qint64 size = be32(data + at);
        // A size below 8 cannot even hold the header, and accepting 0 would loop forever. The
        // special sizes 0 (to the end) and 1 (64-bit size follows) also stop the search here.
        if (size < 8 || size > span.end - at)
            return std::nullopt;
        if (be32(data + at + 4) == quint32(fourCC(type)))
            return Span{at, at + size};
        at += size;
    }
    return std::nullopt;
}

// Descends one box type per step, starting with the children of span, whose own type is not
// checked. Each step skips only the 8-byte header, so every box passed through must be a plain
// container; only the last may have fields of its own.
std::optional<Span> path(const QByteArray &bytes, Span span, std::initializer_list<const char *> types)
{
    std::optional<Span> at = span;
    for (const char *type : types) {
        char code[5] = {type[0], type[1], type[2], type[3], 0};
        at = child(bytes, {at->begin + 8, at->end}, code);
        if (!at)
            return std::nullopt;
    }
    return at;
}

void readTrack(const QByteArray &moov, Span trak, MP4TrackTemplate &track)
{
    const auto *data = reinterpret_cast<const uchar *>(moov.constData());
    if (const auto tkhd = path(moov, trak, {"tkhd"}); tkhd && tkhd->end - tkhd->begin >= 16) {
        // Width and height are the last two fields in both versions of tkhd, so counting from the
        // end avoids the version check. They stay in the box's 16.16 fixed-point form.
        track.width = be32(data + tkhd->end - 8);
        track.height = be32(data + tkhd->end - 4);
    }
    if (const auto mdhd = path(moov, trak, {"mdia", "mdhd"}); mdhd && mdhd->end - mdhd->begin >= 32) {
        // Version 1 has 64-bit times. The time scale follows the header (8), version and flags (4)
        // and two times: 8 + 4 + 2 * 4 = 20, or 8 + 4 + 2 * 8 = 28.
        const bool wide = data[mdhd->begin + 8] == 1;
        if (!wide || mdhd->end - mdhd->begin >= 44)
            track.timeScale = be32(data + mdhd->begin + (wide ? 28 : 20));
    }
    if (const auto elst = path(moov, trak, {"edts", "elst"}); elst && elst->end - elst->begin >= 16) {
        const bool wide = data[elst->begin + 8] == 1;
        const qint64 entrySize = wide ? 20 : 12;
        const qint64 count = be32(data + elst->begin + 12);
        // The count comes from the file, so the bytes left in the box bound the loop as well.
        for (qint64 i = 0, at = elst->begin + 16; i < count && elst->end - at >= entrySize; ++i, at += entrySize) {
            const qint64 mediaTime = wide ? qFromBigEndian<qint64>(data + at + 8)
                                          : qint64(qFromBigEndian<qint32>(data + at + 4));
            // An empty edit (-1) only delays the track; the first real edit says where it starts.
            if (mediaTime >= 0) {
                track.editMediaTime = mediaTime;
                break;
            }
        }
    }
    // Copies the whole stsd box, header included. If it is missing the description stays empty,
    // which read tests for.
    if (const auto stsd = path(moov, trak, {"mdia", "minf", "stbl", "stsd"}))
        track.sampleDescription = moov.mid(int(stsd->begin), int(stsd->end - stsd->begin));
}

}  // namespace

// On false, _error holds the reason and the members filled up to that point keep their values.
bool MP4RepairReference::read(const QString &filePath)
{
    MP4Reader reader;
    if (reader.readFile(filePath) != 0 || !reader.startsWithFtyp || reader.moovOffset <= 0) {
        _error = QStringLiteral("the reference is not an MP4 recording with an index");
        return false;
    }
    if (!reader.hasVideo || reader.videoSamples.empty() || reader.videoDecoderBytes.size() < 5) {
        _error = QStringLiteral("the reference has no indexed video track");
        return false;
    }
    // Every codec other than avc1 is taken for H.265 here; its decoder record must then reach past
    // byte 21, which is read below.
    hevc = reader.videoCodecId != QLatin1String("avc1");
    if (hevc && reader.videoDecoderBytes.size() < 23) {
        _error = QStringLiteral("the reference's video is neither H.264 nor H.265");
        return false;
    }
    // The low two bits hold the length size minus one: 0xFF gives 3 + 1 = 4 bytes, so the result
    // lies between 1 and 4.
    nalLengthSize = (uchar(reader.videoDecoderBytes.at(hevc ? 21 : 4)) & 3) + 1;
    videoConfig = reader.videoDecoderBytes;
    audioConfig = reader.audioDecoderBytes;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        _error = QStringLiteral("cannot read the reference");
        return false;
    }
    const qint64 fileSize = file.size();
    // The mapping lasts only as long as file is open, so whatever is kept must be copied out, and
    // learnNalPattern has to run before this method returns.
    const uchar *bytes = fileSize > 0 ? file.map(0, fileSize) : nullptr;
    if (!bytes) {
        _error = QStringLiteral("cannot read the reference");
        return false;
    }
    if (fileSize >= 8) {
        const qint64 ftypSize = be32(bytes);
        if (ftypSize >= 8 && ftypSize <= std::min<qint64>(fileSize, 4096))
            fileType = QByteArray(reinterpret_cast<const char *>(bytes), int(ftypSize));
    }
    const qint64 moovSize = fileSize - reader.moovOffset >= 8 ? be32(bytes + reader.moovOffset) : 0;
    if (moovSize < 8 || moovSize > fileSize - reader.moovOffset) {
        _error = QStringLiteral("the reference's index cannot be read");
        return false;
    }
    // The int cast holds because readFile has already refused a moov above kMaxMoovSize.
    const QByteArray moov(reinterpret_cast<const char *>(bytes + reader.moovOffset), int(moovSize));
    // The first search skips the moov header; later ones start where the previous trak ended and
    // skip nothing.
    for (std::optional<Span> trak = child(moov, {0, moovSize}, "trak", 8); trak;
         trak = child(moov, {trak->end, moovSize}, "trak")) {
        const auto hdlr = path(moov, *trak, {"mdia", "hdlr"});
        if (!hdlr || hdlr->end - hdlr->begin < 20)
            continue;
        const quint32 handler = be32(reinterpret_cast<const uchar *>(moov.constData()) + hdlr->begin + 16);
        MP4TrackTemplate *track = handler == quint32(fourCC("vide")) ? &video
            : handler == quint32(fourCC("soun"))                     ? &audio
                                                                     : nullptr;
        // The first track of each kind wins, and later ones are passed over.
        if (!track || track->present)
            continue;
        track->present = true;
        track->handler = handler;
        readTrack(moov, *trak, *track);
    }
    if (!video.present || video.sampleDescription.isEmpty() || video.timeScale == 0) {
        _error = QStringLiteral("the reference's video track cannot be read");
        return false;
    }
    video.codec = reader.videoCodecId;
    video.sampleDuration = quint32(std::max(reader.videoSampleDuration, 1));
    video.maxSampleSize = *std::max_element(reader.videoSamples.begin(), reader.videoSamples.end());
    if (audio.present) {
        // MP4Reader looks only at the first three tracks, so a sound track found here may have no
        // samples there. Resetting the template also clears present, which learnNalPattern relies
        // on.
        if (audio.sampleDescription.isEmpty() || audio.timeScale == 0 || reader.audioSamples.empty()) {
            audio = MP4TrackTemplate();
        } else {
            audio.codec = reader.audioCodecId;
            audio.sampleDuration = quint32(std::max(reader.audioSampleDuration, 1));
            audio.maxSampleSize = *std::max_element(reader.audioSamples.begin(), reader.audioSamples.end());
            const bool sameSize = std::all_of(reader.audioSamples.begin(), reader.audioSamples.end(),
                                              [&](quint32 size) { return size == reader.audioSamples.front(); });
            // PCM writes every sample the same size; AAC frames vary and need trial decoding.
            if (sameSize && audio.codec != QLatin1String("mp4a"))
                audio.fixedSampleSize = reader.audioSamples.front();
            audioChannels = std::max(reader.audioChannels, 1);
        }
    }
    learnNalPattern(reader, bytes, fileSize);
    if (firstNalTypes.none()) {
        _error = QStringLiteral("the reference's pictures cannot be read");
        return false;
    }
    return true;
}

// Walks the length-prefixed NAL units of the first pictures, noting every type in nalTypes and the
// type that opens a picture in firstNalTypes. If no unit can be read both gain nothing.
void MP4RepairReference::learnNalPattern(MP4Reader &reader, const uchar *file, qint64 fileSize)
{
    const std::vector<MP4Frame> &frames = reader.readFrames();
    qint64 firstVideo = -1;
    qint64 firstAudio = -1;
    size_t seen = 0;
    for (const MP4Frame &frame : frames) {
        if (frame.type == MP4Frame::kAudio) {
            if (firstAudio < 0 || frame.offset < firstAudio)
                firstAudio = frame.offset;
            continue;
        }
        if (frame.type != MP4Frame::kVideo)
            continue;
        // Offsets are compared for all frames, even past the pattern limit, so the result does not
        // depend on their order.
        if (firstVideo < 0 || frame.offset < firstVideo)
            firstVideo = frame.offset;
        if (seen++ >= kPatternSamples || frame.offset < 0 || frame.size > fileSize - frame.offset)
            continue;
        const uchar *sample = file + frame.offset;
        for (qint64 at = 0; frame.size - at > nalLengthSize;) {
            qint64 length = 0;
            for (int i = 0; i < nalLengthSize; ++i)
                length = (length << 8) | sample[at + i];
            // An empty unit or one running past the sample ends this sample only; types already
            // noted stay.
            if (length < 1 || length > frame.size - at - nalLengthSize)
                break;
            const uchar header = sample[at + nalLengthSize];
            // H.264 keeps the type in the low five bits, so 0x65 gives 5; H.265 keeps it in the
            // six bits above the lowest, so 0x26 gives 19.
            const int type = hevc ? (header >> 1) & 0x3F : header & 0x1F;
            if (at == 0)
                firstNalTypes.set(size_t(type));
            nalTypes.set(size_t(type));
            // With 4-byte lengths, a unit of length 5 at 0 puts the next length field at 9.
            at += nalLengthSize + length;
        }
    }
    soundFirst = audio.present && firstAudio >= 0 && firstAudio < firstVideo;
}
