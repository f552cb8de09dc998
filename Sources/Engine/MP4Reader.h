#pragma once

#include "IFBytesData.h"
#include "MP4Atom.h"
#include "MP4Frame.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QIODevice;

// Reads one MP4 recording: its codecs and sample tables (up to three tracks of the moov box),
// the camera's telemetry payloads from the last top-level udat box, and on request the frame
// index. A reader is used once.
//
// readData walks a file held whole in memory. readFile walks a file on disk from box header to
// box header and reads only what it needs (ftyp, moov, FWVR and the last udat), never mdat; both
// end up with the same properties. Neither throws: a malformed box ends the walk of its level.
class MP4Reader
{
public:
    MP4Reader() = default;

    void readData(IFBytesData &data);

    // 0 when the file was read, -1 when it cannot be opened or read, -2 when it does not start
    // with an ftyp box (the properties then keep their defaults).
    int readFile(const QString &path);
    int readFile(QIODevice &device);

    const std::vector<MP4Frame> &readFrames();

    // Whether the first box was an ftyp box, the condition for reading anything else.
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
    QByteArray videoDecoderBytes;
    QByteArray audioDecoderBytes;
    qint32 audioChannels = 0;
    qint32 audioCodecType = 1;
    qint32 videoSampleDuration = 125;
    qint32 audioSampleDuration = 1024;
    std::vector<MP4Record> videoSamplesToChunks;
    std::vector<MP4Record> audioSamplesToChunks;
    std::vector<quint32> videoChunkOffsets;
    std::vector<quint32> audioChunkOffsets;
    std::vector<quint32> videoSamples;
    std::vector<quint32> audioSamples;
    qint32 videoSampleCount = 0;
    std::vector<quint32> syncSamples;
    std::vector<MP4CompositionTimeSampleRecord> compositionTimes;
    std::vector<MP4Frame> frames;

private:
    void decodeHeader(IFBytesData &data);
    bool acceptFirstAtom(const MP4Atom &atom);
    void handleTopLevelAtom(const MP4Atom &atom, qint64 start, qint64 cursorPosition);
    void readMoov(const MP4Atom &moov);
    void readMdia(const MP4Atom &mdia);
    void readHdlr(const MP4Atom &hdlr);
    void readStbl(const MP4Atom &stbl, bool video);
    void readStsd(const MP4Atom &stsd);
    void readAvc1(const MP4Atom &avc1);
    void readEsds(const MP4Atom &esds);

    qint32 _timeScale = 0;
};
