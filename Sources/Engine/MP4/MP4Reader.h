#pragma once

#include "IFBytesData.h"
#include "MP4Atom.h"
#include "MP4Frame.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QIODevice;

// Reads one MP4 recording: its codecs and sample tables (the first video and sound tracks among
// the first three tracks of the moov box), the camera's telemetry payloads from the last top-level
// udat box, and on request the frame index. A reader is used once.
//
// readData walks a file held whole in memory. readFile walks a file on disk from box header to
// box header and reads only what it needs (ftyp, moov, moof, FWVR and the last udat), never mdat; both
// end up with the same properties. Neither throws: a malformed box ends the walk of its level.
// A file starts with ftyp, or, as older QuickTime files do, with moov, mdat, wide or free.
class MP4Reader
{
public:
    MP4Reader() = default;

    // A moov larger than this is not a recording; reading it whole would only cost memory.
    static constexpr qint64 kMaxMoovSize = qint64(64) << 20;
    // No track is indexed past a day of pictures at 240 a second.
    static constexpr quint64 kMaxSamplesPerTrack = quint64(24) * 3600 * 240;
    // Samples that a count alone stands for (one size for all in stsz, a fragment run without
    // per-sample fields) take no bytes of the file's tables, so nothing in the file backs a large
    // count: a track takes at most this many of them (nine hours at 30 pictures a second), and
    // only while they lie whole in the file.
    static constexpr quint64 kMaxCountedSamples = quint64(1) << 20;

    // 0 when the file was read, -1 when it cannot be opened or read, -2 when it does not start
    // with an ftyp box or a QuickTime box (the properties then keep their defaults), -3 when its
    // moov is larger than kMaxMoovSize, -4 when its boxes nest deeper than MP4Atom::kMaxDepth.
    // For -3 and -4 the walk stops at that box and keeps what came before it.
    int readData(IFBytesData &data);
    int readFile(const QString &path);
    int readFile(QIODevice &device);

    const std::vector<MP4Frame> &readFrames();

    // Whether the first box was an ftyp box.
    bool startsWithFtyp = false;

    std::optional<QByteArray> GPSRBytes;
    std::optional<QByteArray> SENSBytes;
    qint64 mdatOffset = 0;
    qint64 moovOffset = 0;
    qint64 udatOffset = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    double videoTimeScale = 0;
    double audioTimeScale = 0;
    QString videoCodecId;
    QString audioCodecId;
    qint32 avcProfile = 0;
    qint32 avcLevel = 0;
    qint32 hevcProfile = 0;
    qint32 hevcLevel = 0;
    QByteArray videoDecoderBytes;
    QByteArray audioDecoderBytes;
    qint32 audioChannels = 0;
    qint32 audioCodecType = 1;
    qint32 videoSampleDuration = 125;
    qint32 audioSampleDuration = 1024;
    std::vector<MP4Record> videoSamplesToChunks;
    std::vector<MP4Record> audioSamplesToChunks;
    std::vector<quint64> videoChunkOffsets;
    std::vector<quint64> audioChunkOffsets;
    std::vector<quint32> videoSamples;
    std::vector<quint32> audioSamples;
    qint32 videoSampleCount = 0;
    std::vector<MP4TimeSampleRecord> videoTimeToSamples;
    std::vector<MP4TimeSampleRecord> audioTimeToSamples;
    // Whether the video track has a sync sample table; without one every sample is a key frame.
    bool hasSyncSamples = false;
    std::vector<quint32> syncSamples;
    std::vector<MP4CompositionTimeSampleRecord> compositionTimes;
    // The samples of the movie fragments (moof boxes) of the indexed tracks, in file order.
    std::vector<MP4Frame> fragmentFrames;
    std::vector<MP4Frame> frames;

private:
    int decodeHeader(IFBytesData &data);
    int walkFile(QIODevice &device);
    void buildFrameIndex();
    bool acceptFirstAtom(const MP4Atom &atom);
    int refusal(const MP4Atom &atom) const;
    void handleTopLevelAtom(const MP4Atom &atom, qint64 start, qint64 cursorPosition);
    // One top-level box of either walk: the first must be one a file may start with, a refused
    // box ends the walk. 0 to go on, else the walk's result.
    int takeTopLevelAtom(const MP4Atom &atom, bool isFirst, qint64 start, qint64 end);
    void readMoov(const MP4Atom &moov);
    quint8 readMdia(const MP4Atom &mdia);
    void readMoof(const MP4Atom &moof, qint64 start);
    qint32 readHdlr(const MP4Atom &hdlr);
    void readStbl(const MP4Atom &stbl, bool video);
    void readStsd(const MP4Atom &stsd);
    void readAvc1(const MP4Atom &avc1);
    void readHevc(const MP4Atom &entry);
    void readEsds(const MP4Atom &esds);

    // An indexed track as its fragments name it, with the defaults of its trex box.
    struct FragmentTrack {
        quint32 id = 0;
        MP4TrackRunSample defaults;
        qint64 ticks = 0;
        // Samples indexed from the fragments, and how many of them a count alone stood for.
        quint64 samples = 0;
        quint64 countedSamples = 0;
    };

    qint32 _timeScale = 0;
    FragmentTrack _videoFragments;
    FragmentTrack _audioFragments;
    bool _videoTrackRead = false;
    bool _audioTrackRead = false;
    // Bounds how many samples a fixed sample size can stand for.
    quint64 _fileLength = 0;
};
