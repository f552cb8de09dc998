#pragma once

#include <QtGlobal>

// Finds where the sound frames of a run lie when nothing in the media data marks their ends:
// start() at the first byte of a run, then next() once per frame. A frame whose length could not be
// told (the bytes after it are not sound) reports length 0; the caller finds its end otherwise.
class MP4AudioFrameFinder
{
public:
    struct Frame {
        bool found = false;
        qint64 length = 0;
    };

    virtual ~MP4AudioFrameFinder() = default;
    virtual void start(const uchar *data, qint64 available) = 0;
    virtual Frame next() = 0;
    // The length of the one frame at data when it is followed by nothing that tells where it
    // ends (the media data was cut after it): the shortest length that decodes whole, else 0.
    virtual qint64 measure(const uchar *data, qint64 available) = 0;
};

// Sound whose samples all have one size (PCM): every frame is that long.
class MP4FixedSizeFrameFinder : public MP4AudioFrameFinder
{
public:
    explicit MP4FixedSizeFrameFinder(qint64 size) : _size(size) {}

    void start(const uchar *, qint64 available) override { _left = available; }
    Frame next() override
    {
        if (_size <= 0 || _left < _size)
            return {};
        _left -= _size;
        return {true, _size};
    }
    qint64 measure(const uchar *, qint64 available) override { return available >= _size ? _size : 0; }

private:
    qint64 _size = 0;
    qint64 _left = 0;
};
