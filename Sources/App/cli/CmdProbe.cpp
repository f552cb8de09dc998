/*
 * Answers a probe command line with one of two printouts of an MP4 file: a JSON summary of the
 * reader's fields or a CSV of its frame index. The arguments are parsed to the end first, so a
 * usage error ends the command before the file is opened. Both printouts draw on the same reader,
 * so readFile must have run and returned 0; other results become a failure message instead.
 */
#include "CliOutput.h"
#include "Commands.h"

#include "MP4Reader.h"

#include <QJsonValue>

#include <algorithm>
#include <cstdio>

namespace {

// The limits of 64 MiB and 32 levels are typed out here, while the failure messages take theirs
// from MP4Reader::kMaxMoovSize and MP4Atom::kMaxDepth. Change this text along with those
// constants.
const char kHelp[] =
    "usage: tandem-cli probe [--frames] FILE\n"
    "\n"
    "Reads the boxes of an MP4 recording (without reading its media data) and prints what the\n"
    "MP4 reader found, as one JSON object: tracks, codecs, time scales, sample durations, the\n"
    "offsets of the mdat, moov and udat boxes, and the sizes of the GPS (gpsrBytes) and\n"
    "G-sensor (sensBytes) payloads, null when absent. HEVC video adds videoCodecName, hevcProfile\n"
    "and hevcLevel.\n"
    "\n"
    "  --frames   print the frame index instead, as CSV with the header\n"
    "             type,keyFrame,timeOffset,size,offset,timestamp (type 9 video, 8 audio),\n"
    "             one line per sample in time order\n"
    "  --help     show this text\n"
    "\n"
    "Exit status: 0 success, 1 when FILE cannot be read, is not an MP4 or QuickTime file, has a moov\n"
    "box larger than 64 MiB or nests boxes deeper than 32 levels, 2 for a usage error.\n";

// Keeps an absent payload apart from an empty one: no value gives null, an empty array gives 0.
QJsonValue payloadLength(const std::optional<QByteArray> &payload)
{
    return payload ? QJsonValue(payload->size()) : QJsonValue(QJsonValue::Null);
}

QJsonObject summary(const MP4Reader &reader)
{
    QJsonObject object;
    object["hasVideo"] = reader.hasVideo;
    object["hasAudio"] = reader.hasAudio;
    object["videoCodecId"] = reader.videoCodecId;
    object["audioCodecId"] = reader.audioCodecId;
    object["videoTimeScale"] = reader.videoTimeScale;
    object["audioTimeScale"] = reader.audioTimeScale;
    object["avcProfile"] = reader.avcProfile;
    object["avcLevel"] = reader.avcLevel;
    // The three HEVC keys exist only for these two codec ids, so a consumer has to test for them.
    // The avc keys are written whatever the codec.
    if (reader.videoCodecId == QLatin1String("hvc1") || reader.videoCodecId == QLatin1String("hev1")) {
        object["videoCodecName"] = QStringLiteral("hevc");
        object["hevcProfile"] = reader.hevcProfile;
        object["hevcLevel"] = reader.hevcLevel;
    }
    object["audioChannels"] = reader.audioChannels;
    object["audioCodecType"] = reader.audioCodecType;
    object["videoSampleDuration"] = reader.videoSampleDuration;
    object["audioSampleDuration"] = reader.audioSampleDuration;
    object["videoSampleCount"] = reader.videoSampleCount;
    // File offsets go out as doubles, which hold whole numbers exactly up to 2^53.
    object["mdatOffset"] = double(reader.mdatOffset);
    object["moovOffset"] = double(reader.moovOffset);
    object["udatOffset"] = double(reader.udatOffset);
    object["gpsrBytes"] = payloadLength(reader.GPSRBytes);
    object["sensBytes"] = payloadLength(reader.SENSBytes);
    return object;
}

// Expects frames in the order they are to be printed, as nothing is sorted here. The reservation
// counts at most 1 << 24 rows of 48 bytes, 805,306,368 in all, so the product fits an int; a
// longer index just makes the array grow.
QByteArray frameIndexCsv(const std::vector<MP4Frame> &frames)
{
    QByteArray csv = "type,keyFrame,timeOffset,size,offset,timestamp\n";
    // One formatted line at a time into a buffer sized once: an index of a million samples is
    // printed in a moment, without a temporary per field.
    csv.reserve(csv.size() + int(std::min<size_t>(frames.size(), 1 << 24)) * 48);
    char line[128];
    for (const MP4Frame &frame : frames) {
        // A key frame of type 9 with time offset 0, size 1000, offset 48 and timestamp 0.5 gives
        // "9,1,0,1000,48,0.500000".
        const int length = std::snprintf(line, sizeof line, "%d,%c,%d,%lld,%lld,%.6f\n", int(frame.type),
                                         frame.keyFrame ? '1' : '0', int(frame.timeOffset),
                                         static_cast<long long>(frame.size),
                                         static_cast<long long>(frame.offset), frame.timestamp);
        // snprintf returns the length the whole line would need, even when it had to cut it. The
        // limit of 127 keeps append from reading past the buffer.
        csv.append(line, std::min<int>(length, int(sizeof line) - 1));
    }
    return csv;
}

}  // namespace

int runProbe(const QStringList &args)
{
    bool frames = false;
    QStringList files;
    for (const QString &arg : args) {
        if (arg == "--help" || arg == "-h") {
            cli::print(kHelp);
            return 0;
        }
        if (arg == "--frames")
            frames = true;
        else if (arg.startsWith('-') && arg != "-")
            return cli::usage("probe", QString("unknown option '%1'").arg(arg));
        else
            files << arg;
    }
    // Counted after the loop, so --frames may stand before or after FILE. A lone "-" counts as a
    // file name.
    if (files.size() != 1)
        return cli::usage("probe", "expected one FILE");
    const QString &path = files.first();


    MP4Reader reader;
    const int result = reader.readFile(path);
    switch (result) {
    case 0:
        break;
    case -1:
        return cli::fail("probe", QString("cannot read '%1'").arg(path));
    case -2:
        // The wording predates QuickTime files and scripts match it.
        return cli::fail("probe", QString("'%1' does not start with an ftyp box").arg(path));
    // The limit is held in bytes; shifting by 20 turns it into MiB, as 67,108,864 becomes 64.
    case -3:
        return cli::fail("probe", QString("'%1' has a moov box larger than %2 MiB")
                             .arg(path).arg(MP4Reader::kMaxMoovSize >> 20));
    case -4:
        return cli::fail("probe", QString("'%1' nests boxes deeper than %2 levels")
                             .arg(path).arg(MP4Atom::kMaxDepth));
    // Puts the bare number in the message, so a result without a case of its own still fails and
    // can be told apart.
    default:
        return cli::fail("probe", QString("'%1' cannot be read as MP4 (%2)").arg(path).arg(result));
    }

    if (frames)
        cli::print(frameIndexCsv(reader.readFrames()));
    else
        cli::printJson(summary(reader));
    return 0;
}
