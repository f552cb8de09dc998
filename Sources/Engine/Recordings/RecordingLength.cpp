#include "RecordingLength.h"

#include "MP4Reader.h"
#include "MP4TableLength.h"
#include "RepairedName.h"

#include <QFile>
#include <QtEndian>

namespace {

double aviSeconds(const QString &path)
{
    // RIFF "AVI ", then LIST "hdrl" whose first chunk is the main header "avih": microseconds per
    // frame at its start, the frame count 16 bytes in.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(56);
    if (head.size() < 56 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI " || head.mid(12, 4) != "LIST"
        || head.mid(20, 4) != "hdrl" || head.mid(24, 4) != "avih")
        return 0;
    const auto word = [&](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    return double(word(32)) * double(word(48)) / 1e6;
}

double indexSeconds(MP4Reader &reader, int readResult)
{
    if (readResult != 0 || !reader.hasVideo || reader.videoTimeScale <= 0)
        return 0;
    double ticks = 0;
    for (const MP4TimeSampleRecord &run : reader.videoTimeToSamples)
        ticks += double(run.consecutiveSamples) * double(run.sampleDuration);
    double seconds = ticks / reader.videoTimeScale;
    // A fragmented recording's samples carry their own times: the last one ends it.
    for (const MP4Frame &frame : reader.fragmentFrames) {
        if (frame.type == MP4Frame::kVideo)
            seconds = std::max(seconds, frame.timestamp + double(reader.videoSampleDuration) / reader.videoTimeScale);
    }
    return seconds;
}

}  // namespace

double indexedMp4Seconds(QIODevice &device)
{
    MP4Reader reader;
    const int result = reader.readFile(device);
    return indexSeconds(reader, result);
}

double indexedRecordingSeconds(const QString &path)
{
    if (path.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
        return aviSeconds(path);
    MP4Reader reader;
    const int result = reader.readFile(path);
    return indexSeconds(reader, result);
}

double recordingSeconds(const QString &path)
{
    // A repaired copy's tables were written by the repair; the index reads them as playback will.
    if (!path.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive) && originalOfRepairedCopy(path).isEmpty()) {
        if (const std::optional<double> seconds = mp4TableSeconds(path))
            return *seconds;
    }
    return indexedRecordingSeconds(path);
}
