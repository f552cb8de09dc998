#include "MP4MdatWalker.h"

#include <QtEndian>

#include <algorithm>

namespace {

// Cameras cut a picture into a few slices at most; the cap keeps a run of tiny units from making
// every step of a resync walk a long chain.
constexpr int kMaxNalsPerPicture = 256;
// Room above the reference's largest sample: a busier scene makes larger pictures.
constexpr qint64 kPictureSlack = qint64(64) << 10;
// An AAC frame holds at most 6144 bits per channel.
constexpr qint64 kMaxAacFrameBytesPerChannel = 768;

}  // namespace

MP4MdatWalker::MP4MdatWalker(const MP4RepairReference &reference, MP4AudioFrameFinder *sound)
    : _reference(reference), _sound(reference.audio.present ? sound : nullptr)
{
    _maxNal = 4 * qint64(reference.video.maxSampleSize) + kPictureSlack;
    _maxSoundFrame = reference.audio.fixedSampleSize > 0
        ? qint64(reference.audio.fixedSampleSize)
        : std::max<qint64>(qint64(reference.audio.maxSampleSize),
                           kMaxAacFrameBytesPerChannel * std::max(reference.audioChannels, 1));
}

qint64 MP4MdatWalker::nalLengthAt(qint64 at) const
{
    const int size = _reference.nalLengthSize;
    if (_end - at < size)
        return -1;
    qint64 length = 0;
    for (int i = 0; i < size; ++i)
        length = (length << 8) | *bytesAt(at + i);
    return length;
}

MP4MdatWalker::Picture MP4MdatWalker::pictureAt(qint64 at) const
{
    const bool hevc = _reference.hevc;
    const int prefix = _reference.nalLengthSize;
    const qint64 header = hevc ? 2 : 1;
    qint64 next = at;
    bool sawSlice = false;
    bool keyFrame = false;
    for (int count = 0; count < kMaxNalsPerPicture; ++count) {
        const qint64 length = nalLengthAt(next);
        if (length < header || length > _maxNal || _end - next - prefix < header + 1)
            break;
        const uchar *nal = bytesAt(next + prefix);
        if (nal[0] & 0x80)
            break;
        int type = 0;
        bool slice = false;
        bool key = false;
        if (hevc) {
            type = (nal[0] >> 1) & 0x3F;
            // Layer 0 and a temporal id present: anything else is not this camera's stream.
            if ((nal[0] & 1) != 0 || (nal[1] >> 3) != 0 || (nal[1] & 7) == 0)
                break;
            slice = type < 32;
            key = type >= 16 && type <= 23;
        } else {
            type = nal[0] & 0x1F;
            slice = type >= 1 && type <= 5;
            key = type == 5;
        }
        if (!_reference.nalTypes.test(size_t(type)))
            break;
        // The first bit after the header is first_mb_in_slice == 0 (H.264) or
        // first_slice_segment_in_pic_flag (H.265): the slice starts a picture.
        const bool startsPicture = slice && length > header && (nal[header] & 0x80);
        if (next == at) {
            if (!_reference.firstNalTypes.test(size_t(type)))
                return {};
        } else if (sawSlice && (!slice || startsPicture)) {
            break;
        }
        if (slice && !sawSlice && !startsPicture)
            return {};
        // A unit of this picture that runs past the data: the picture is not whole.
        if (length > _end - next - prefix || next + prefix + length - at > _maxNal)
            return {};
        sawSlice = sawSlice || slice;
        keyFrame = keyFrame || key;
        next += prefix + length;
    }
    return sawSlice ? Picture{next - at, keyFrame} : Picture{};
}

bool MP4MdatWalker::soundFrameAt(qint64 at)
{
    if (!_sound)
        return false;
    _sound->start(bytesAt(at), _end - at);
    const MP4AudioFrameFinder::Frame frame = _sound->next();
    return frame.found && frame.length > 0 && frame.length <= _maxSoundFrame;
}

bool MP4MdatWalker::startsPicture(qint64 at) const
{
    const qint64 length = nalLengthAt(at);
    const qint64 header = _reference.hevc ? 2 : 1;
    if (length < header || length > _maxNal || _end - at - _reference.nalLengthSize < header + 1)
        return false;
    const uchar *nal = bytesAt(at + _reference.nalLengthSize);
    const int type = _reference.hevc ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
    const bool slice = _reference.hevc ? type < 32 : type >= 1 && type <= 5;
    return (nal[0] & 0x80) == 0 && _reference.firstNalTypes.test(size_t(type))
        && (!slice || (nal[header] & 0x80));
}

qint64 MP4MdatWalker::soundRunAt(qint64 at)
{
    // A picture cut short by the end of the data is not sound, though nothing tells sound apart
    // from it when every frame has one size.
    if (startsPicture(at))
        return 0;
    _sound->start(bytesAt(at), _end - at);
    qint64 next = at;
    while (next < _end) {
        const MP4AudioFrameFinder::Frame frame = _sound->next();
        if (!frame.found)
            break;
        qint64 length = frame.length;
        if (length <= 0) {
            // The bytes after the frame were not sound: it ends where the next picture starts.
            const qint64 limit = std::min(_maxSoundFrame, _end - next - 1);
            for (qint64 candidate = 1; candidate <= limit; ++candidate) {
                if (pictureAt(next + candidate).size > 0) {
                    length = candidate;
                    break;
                }
            }
            // Nor a picture: the media data was cut after it, and only decoding tells its length.
            if (length <= 0)
                length = _sound->measure(bytesAt(next), std::min(_maxSoundFrame, _end - next));
            if (length <= 0)
                break;
        }
        if (length > _maxSoundFrame || length > _end - next)
            break;
        _walk.samples.push_back({next, quint32(length), false, false});
        ++_walk.audioSamples;
        next += length;
        if (next >= _stop || startsPicture(next))
            break;
    }
    return next - at;
}

qint64 MP4MdatWalker::skipZeros(qint64 from) const
{
    // A length prefix of all zeros starts nothing, and lost power or a sparse file leaves long
    // runs of them: pass them a word at a time.
    qint64 at = from;
    while (at < _end && (at & 7) != 0 && *bytesAt(at) == 0)
        ++at;
    if (at < _end && (at & 7) == 0) {
        while (_end - at >= 8 && qFromUnaligned<quint64>(bytesAt(at)) == 0)
            at += 8;
        while (at < _end && *bytesAt(at) == 0)
            ++at;
    }
    // The prefix may begin with zeros just before the first byte that is not.
    return std::max(from, at - (_reference.nalLengthSize - 1));
}

qint64 MP4MdatWalker::resync(qint64 from)
{
    for (qint64 at = from; at < _end; ++at) {
        if (*bytesAt(at) == 0) {
            const qint64 skipped = skipZeros(at);
            if (skipped > at) {
                at = skipped - 1;
                continue;
            }
        }
        const Picture picture = pictureAt(at);
        if (picture.size == 0)
            continue;
        // A picture alone may be chance; one followed by more media data is the stream again.
        const qint64 after = at + picture.size;
        if (after == _end || pictureAt(after).size > 0 || soundFrameAt(after))
            return at;
    }
    return -1;
}

qint64 MP4MdatWalker::lookahead() const
{
    // A picture and the start of what follows it, or a sound frame and the picture after it.
    return 2 * (_maxNal + _maxSoundFrame) + 64;
}

MP4MdatWalk MP4MdatWalker::walk(const uchar *data, qint64 begin, qint64 end)
{
    return walk(data, 0, begin, end, end);
}

MP4MdatWalk MP4MdatWalker::walk(const uchar *data, qint64 dataStart, qint64 begin, qint64 stop, qint64 end)
{
    _data = data;
    _base = dataStart;
    _stop = stop;
    _end = end;
    _walk = MP4MdatWalk();
    _walk.end = begin;
    qint64 at = begin;
    while (at < stop) {
        const Picture picture = pictureAt(at);
        if (picture.size > 0) {
            _walk.samples.push_back({at, quint32(picture.size), true, picture.keyFrame});
            ++_walk.videoSamples;
            at += picture.size;
            _walk.end = at;
            continue;
        }
        if (_sound) {
            if (const qint64 taken = soundRunAt(at); taken > 0) {
                at += taken;
                _walk.end = at;
                continue;
            }
        }
        const qint64 next = resync(at + 1);
        if (next < 0) {
            // Short of the data's end, what lies past the stop is looked at again with what
            // follows it.
            const qint64 skipTo = stop < end ? stop : end;
            _walk.skippedBytes += skipTo - at;
            at = skipTo;
            break;
        }
        _walk.skippedBytes += next - at;
        ++_walk.resyncs;
        at = next;
    }
    _walk.stoppedAt = at;
    return std::move(_walk);
}
