#pragma once

#include <QByteArray>
#include <QString>

#include <bitset>

// How a healthy recording writes one of its tracks, as far as rebuilding a lost index needs it.
struct MP4TrackTemplate {
    bool present = false;
    quint32 handler = 0;
    quint32 timeScale = 0;
    quint32 sampleDuration = 0;
    // The whole sample description box (stsd), copied as it is.
    QByteArray sampleDescription;
    QString codec;
    // From the track header, 16.16 fixed point.
    quint32 width = 0;
    quint32 height = 0;
    // The media time the edit list starts at (the sound's priming), -1 without an edit list.
    qint64 editMediaTime = -1;
    quint32 maxSampleSize = 0;
    // Every sample has this size (sound as PCM); 0 when sizes vary.
    quint32 fixedSampleSize = 0;
};

// A healthy recording of the same camera and channel read for what repairing a damaged one needs:
// sample descriptions, time scales, frame durations, the NAL units its pictures are made of and
// whether its media data starts with sound.
class MP4RepairReference
{
public:
    // True when the file has an index with a video track in H.264 or H.265; otherwise error()
    // says why.
    bool read(const QString &path);
    QString error() const { return _error; }

    MP4TrackTemplate video;
    MP4TrackTemplate audio;
    bool hevc = false;
    int nalLengthSize = 4;
    // The decoder configurations: avcC or hvcC, and the AAC AudioSpecificConfig.
    QByteArray videoConfig;
    QByteArray audioConfig;
    // NAL unit types a picture of the reference starts with, and those found anywhere in one.
    std::bitset<64> firstNalTypes;
    std::bitset<64> nalTypes;
    bool soundFirst = false;
    int audioChannels = 0;
    QByteArray fileType;

private:
    void learnNalPattern(class MP4Reader &reader, const uchar *file, qint64 fileSize);

    QString _error;
};
