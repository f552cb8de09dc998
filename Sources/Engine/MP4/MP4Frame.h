#pragma once

#include <QtGlobal>

// One sample of the frame index: where it lies in the file and when it is decoded.
struct MP4Frame {
    static constexpr quint8 kVideo = 9;
    static constexpr quint8 kAudio = 8;

    quint8 type = 0;
    bool keyFrame = false;
    qint32 timeOffset = 0;
    qint64 size = 0;
    qint64 offset = 0;
    double timestamp = 0;

    // By timestamp, then by offset: -1, 0 or 1.
    int compareMP4Frame(const MP4Frame &other) const
    {
        if (timestamp != other.timestamp)
            return timestamp < other.timestamp ? -1 : 1;
        if (offset != other.offset)
            return offset < other.offset ? -1 : 1;
        return 0;
    }
};
