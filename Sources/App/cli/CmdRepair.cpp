/*
 * Runs one repair from the command line and prints its report as JSON. The options are gathered
 * first, and a reference that was named is checked before any repair work starts. RecordingRepair
 * then does the work in one call and keeps the outcome, so the same object is asked afterwards for
 * its error text or its report. A reference or output that was not given is passed on as an empty
 * string.
 */
#include "CliOutput.h"
#include "Commands.h"

#include "RecordingRepair.h"

#include <QFileInfo>
#include <QJsonValue>

namespace {

const char kHelp[] =
    "usage: tandem-cli repair [--reference GOOD.mp4] BROKEN.mp4 [-o OUT.mp4]\n"
    "\n"
    "Rebuilds a recording whose index was lost when the camera lost power (media data without a\n"
    "moov box, or a moov that covers only part of it) into a new, playable MP4 beside it; the\n"
    "original is not changed and an existing file is never replaced. A fragmented file cut inside a\n"
    "fragment keeps every complete fragment.\n"
    "\n"
    "  --reference GOOD.mp4  a healthy recording of the same camera and channel to take the sample\n"
    "                        descriptions, time scales and layout from (default: the nearest\n"
    "                        earlier healthy recording of the same channel beside BROKEN)\n"
    "  -o OUT.mp4            where to write (default: BROKEN's name with _repaired before .mp4)\n"
    "  --help                show this text\n"
    "\n"
    "Prints what was recovered as one JSON object: output, reference, damage, video and audio\n"
    "(samples, seconds; audio is null when the reference has no sound), keyFrames, mediaBytes,\n"
    "recoveredBytes, skippedBytes and resyncs.\n"
    "\n"
    "Exit status: 0 when a file was written, 1 when nothing could be recovered or the repair failed,\n"
    "2 for a usage error.\n";

// These names are part of the printed JSON, so renaming one changes what scripts read. The switch
// has no default, which lets a compiler warn when a new kind lacks a case; such a value would fall
// through to an empty name.
QString damageName(MP4Damage::Kind kind)
{
    switch (kind) {
    case MP4Damage::Kind::none: return QStringLiteral("none");
    case MP4Damage::Kind::empty: return QStringLiteral("empty");
    case MP4Damage::Kind::noIndex: return QStringLiteral("noIndex");
    case MP4Damage::Kind::partialIndex: return QStringLiteral("partialIndex");
    case MP4Damage::Kind::cutFragment: return QStringLiteral("cutFragment");
    case MP4Damage::Kind::notRecording: return QStringLiteral("notRecording");
    }
    return {};
}

// Copies the report into JSON, with the figures for each kind of media in an object of their own.
// Byte and sample counts become doubles, exact up to 2^53.
QJsonObject reportJson(const RepairReport &report)
{
    QJsonObject object;
    object["output"] = report.output;
    object["reference"] = report.reference.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(report.reference);
    object["damage"] = damageName(report.damage.kind);
    object["video"] = QJsonObject{{"samples", double(report.videoSamples)},
                                  {"keyFrames", double(report.keyFrames)},
                                  {"seconds", report.videoSeconds}};
    // Null means the report has no sound at all. With sound but nothing recovered, the object is
    // still there with its samples at 0.
    object["audio"] = report.withSound
        ? QJsonValue(QJsonObject{{"samples", double(report.audioSamples)}, {"seconds", report.audioSeconds}})
        : QJsonValue(QJsonValue::Null);
    object["mediaBytes"] = double(report.mediaBytes);
    object["recoveredBytes"] = double(report.recoveredBytes);
    object["skippedBytes"] = double(report.skippedBytes);
    object["resyncs"] = report.resyncs;
    return object;
}

}  // namespace

int runRepair(const QStringList &args)
{
    QString reference;
    QString output;
    QStringList files;
    // Counts by index because an option may take the argument after it. In "-o out.mp4 broken.mp4"
    // the first round uses up two arguments and the next one starts at broken.mp4.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == "--help" || arg == "-h") {
            cli::print(kHelp);
            return 0;
        }
        // The next argument is taken as it stands, even if it starts with a dash. When an option
        // is repeated, the last value wins.
        if (arg == "--reference" || arg == "-o") {
            if (i + 1 >= args.size())
                return cli::usage("repair", QString("%1 needs a file").arg(arg));
            (arg == "-o" ? output : reference) = args[++i];
        } else if (arg.startsWith("--reference=")) {
            // Takes everything after the first equals sign, so "--reference=a=b.mp4" gives
            // "a=b.mp4". There is no such spelling for -o: "-o=x" ends as an unknown option.
            reference = arg.section('=', 1);
        } else if (arg.startsWith('-') && arg != "-") {
            return cli::usage("repair", QString("unknown option '%1'").arg(arg));
        } else {
            files << arg;
        }
    }
    if (files.size() != 1)
        return cli::usage("repair", "expected one BROKEN file");
    // A folder or a mistyped path stops here. An empty reference skips the check, which leaves the
    // choice to the repair.
    if (!reference.isEmpty() && !QFileInfo(reference).isFile())
        return cli::fail("repair", QString("cannot read the reference '%1'").arg(reference));

    RecordingRepair repair;
    const RecordingRepair::Result result = repair.repair(files.first(), reference, output);
    // Every result other than repaired counts as a failure, so a new Result value needs no change
    // here unless it also means success.
    if (result != RecordingRepair::Result::repaired)
        return cli::fail("repair", repair.error());
    cli::printJson(reportJson(repair.report()));
    return 0;
}
