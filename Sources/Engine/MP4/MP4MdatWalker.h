#pragma once

#include "MP4AudioFrameFinder.h"
#include "MP4RepairReference.h"

#include <vector>

// One sample found in media data without an index.
struct MP4RecoveredSample {
    qint64 offset = 0;
    quint32 size = 0;
    bool video = false;
    bool keyFrame = false;
};

struct MP4MdatWalk {
    // In the order of the media data.
    std::vector<MP4RecoveredSample> samples;
    qint64 videoSamples = 0;
    qint64 audioSamples = 0;
    // Bytes passed over as neither a whole picture nor a sound frame, and how many times.
    qint64 skippedBytes = 0;
    int resyncs = 0;
    // Where the last whole sample ends.
    qint64 end = 0;
    // Where the walk stopped: the next walk of the same data goes on from there.
    qint64 stoppedAt = 0;
};

// Walks media data whose index was lost, the way the reference's camera writes it: pictures as
// length-prefixed NAL units of the types the reference's pictures hold, with sound frames between
// them. After bytes that are neither it looks ahead for the next picture that starts as the
// reference's pictures start and is followed by more media data; it never reads outside
// [begin, end) and every step moves forward, so damaged data ends the walk rather than looping.
class MP4MdatWalker
{
public:
    // sound is used for the sound frames; without one, sound is not looked for.
    MP4MdatWalker(const MP4RepairReference &reference, MP4AudioFrameFinder *sound);

    MP4MdatWalk walk(const uchar *data, qint64 begin, qint64 end);
    // The walk of a window of a larger run of media data: data holds the bytes from dataStart to
    // end, the walk starts at begin and takes no new sample at or after stop. A sample that
    // starts before stop may end anywhere up to end, so [stop, end) should be lookahead() long
    // unless end is the end of the media data; the next window starts at stoppedAt.
    MP4MdatWalk walk(const uchar *data, qint64 dataStart, qint64 begin, qint64 stop, qint64 end);
    // How far past its stop a window's walk may look.
    qint64 lookahead() const;

private:
    struct Picture {
        qint64 size = 0;
        bool keyFrame = false;
    };

    Picture pictureAt(qint64 at) const;
    // Whether the first unit at `at` opens a picture the way the reference's do, whole or not.
    bool startsPicture(qint64 at) const;
    qint64 nalLengthAt(qint64 at) const;
    // Adds the sound frames of the run at `at`; the bytes they take.
    qint64 soundRunAt(qint64 at);
    // Where the next picture followed by more media data starts at or after from; -1 for none.
    qint64 resync(qint64 from);
    // The first place at or after from where a length prefix could start, past a run of zeros.
    qint64 skipZeros(qint64 from) const;
    bool soundFrameAt(qint64 at);

    const MP4RepairReference &_reference;
    MP4AudioFrameFinder *_sound = nullptr;
    qint64 _maxNal = 0;
    qint64 _maxSoundFrame = 0;
    const uchar *bytesAt(qint64 at) const { return _data + (at - _base); }

    const uchar *_data = nullptr;
    qint64 _base = 0;
    qint64 _stop = 0;
    qint64 _end = 0;
    MP4MdatWalk _walk;
};
