/*
 * Builds one export request from the command line, runs it through the export service and prints
 * the written files and the span as JSON. The options are checked first, then the span and the
 * destination folder, and last each recording, which is resolved into a front file and an optional
 * rear one. Only then are the signal handlers installed and the export started; before that Ctrl-C
 * simply ends the program. The handler and the running export share one atomic flag.
 */
#include "CliOutput.h"
#include "Commands.h"

#include "ExportService.h"
#include "RecFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <cmath>
#include <csignal>
#include <unistd.h>

namespace {

const char kHelp[] =
    "usage: tandem-cli export [--from SECONDS --to SECONDS] [--kind original|composite|both]\n"
    "                         [--layout pip|side-by-side|stacked] [--mirror-rear] [--overlay]\n"
    "                         [--width N] [--unit km/h|mph|m/s] [-o DIR] RECORDING...\n"
    "\n"
    "Exports a span of recordings played one after the other (the front files, in play order; each\n"
    "rear partner is found by its name) into DIR. Every file is written under a temporary name and\n"
    "moved into place whole; an existing file is never replaced, and a failure, a recording that\n"
    "goes away or Ctrl-C leaves nothing behind.\n"
    "\n"
    "  --from SECONDS   the span's start, from the start of the first RECORDING (default 0)\n"
    "  --to SECONDS     the span's end (default: the end of the last RECORDING)\n"
    "  --kind original  (default) each channel's span copied without re-encoding into its own MP4,\n"
    "                   from the key frame at or before the start to the picture that covers the\n"
    "                   end, pieces joined with continuous timestamps, the camera's telemetry box\n"
    "                   kept over the span; a GPX and a KML of the span's fixes;\n"
    "                   NAME.card-SHA256SUMS, the source recordings' SHA-256 (sha256sum -c it in\n"
    "                   the card's Record folder); and NAME.SHA256SUMS, that of every file written\n"
    "                   (sha256sum -c it in DIR)\n"
    "  --kind composite one H.264 MP4 of both channels with the front sound\n"
    "  --kind both      both; when either fails neither is kept\n"
    "  --layout L       composite: pip (default), side-by-side or stacked\n"
    "  --mirror-rear    composite: mirror the rear picture\n"
    "  --overlay        composite: burn in the date and time, speed, coordinates and mode\n"
    "  --width N        composite: the picture's width (default 1920)\n"
    "  --unit U         composite: the overlay's speed unit, km/h (default), mph or m/s\n"
    "  -o DIR           the destination folder, which must exist (default: 'Tandem exports' in\n"
    "                   the videos folder, made on first use)\n"
    "  --help           show this text\n"
    "\n"
    "Files are named after the first recording and the span, e.g. NAME_10s-25s.mp4. Prints\n"
    "{\"files\": [...], \"from\": S, \"to\": S} with the span actually written; progress goes to\n"
    "standard error when it is a terminal.\n"
    "\n"
    "Exit status: 0 success, 1 when the export failed or was interrupted, 2 for a usage error.\n";

// Has static lifetime, so the pointer to it in the progress structure stays valid for the whole
// run.
std::atomic<bool> interrupted{false};

// Only stores the flag, as little else is allowed inside a signal handler; the cleaning up is left
// to the export.
void interrupt(int)
{
    interrupted.store(true);
}

// Refuses negative numbers as well as "nan" and "inf". This matters for --to, because a negative
// end in the request is treated as not given.
std::optional<double> seconds(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

void showProgress(double fraction, double secondsLeft)
{
    // Cuts off rather than rounds, so 0.999 shows as 99% and 100% appears only once the fraction
    // reaches 1.
    QString line = QStringLiteral("export: %1%").arg(int(fraction * 100));
    if (secondsLeft >= 0)
        line += QStringLiteral(" (about %1 s left)").arg(qRound(secondsLeft));
    std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

// Parses, checks and runs the export, returning the exit status. A repeated option keeps its last
// value, while recordings add up in the order given, which is their play order.
int runExport(const QStringList &args)
{
    ExportRequest request;
    ExportKind kind = ExportKind::original;
    // Set here so that the overlay depends on --overlay alone, whatever the request starts out
    // with.
    request.overlay = false;
    QStringList recordings;
    // These tables are both the list of accepted names and their translation, so a new name needs
    // an entry here and in the error and help texts.
    static const QHash<QString, ExportKind> kinds{
        {"original", ExportKind::original}, {"composite", ExportKind::composite}, {"both", ExportKind::both}};
    static const QHash<QString, CompositeLayout> layouts{{"pip", CompositeLayout::PictureInPicture},
                                                         {"side-by-side", CompositeLayout::SideBySide},
                                                         {"stacked", CompositeLayout::Stacked}};
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        static const QStringList valued{"--from", "--to", "--kind", "--layout", "--width", "--unit", "-o"};
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            // Only the first equals sign separates name and value; a value may hold more of them.
            value = arg.section(QLatin1Char('='), 1);
            arg = arg.section(QLatin1Char('='), 0, 0);
            if (!valued.contains(arg))
                return cli::usage("export", QString("unknown option '%1'").arg(args[i]));
        } else if (valued.contains(arg)) {
            if (i + 1 >= args.size())
                return cli::usage("export", QString("%1 needs a value").arg(arg));
            // Moves the loop past the value, so it is not read again as a recording.
            value = args[++i];
        }

        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cli::print(kHelp);
            return 0;
        } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
            const auto parsed = seconds(value);
            if (!parsed)
                return cli::usage("export", QString("%1 needs seconds, not '%2'").arg(arg, value));
            (arg == QLatin1String("--from") ? request.from : request.to) = *parsed;
        } else if (arg == QLatin1String("--kind")) {
            // The lookup must be tested first, since value() on a missing key returns a
            // default-constructed kind instead of failing.
            if (!kinds.contains(value))
                return cli::usage("export", QString("unknown kind '%1' (original, composite or both)").arg(value));
            kind = kinds.value(value);
        } else if (arg == QLatin1String("--layout")) {
            if (!layouts.contains(value))
                return cli::usage("export", QString("unknown layout '%1' (pip, side-by-side or stacked)").arg(value));
            request.layout = layouts.value(value);
        } else if (arg == QLatin1String("--width")) {
            bool ok = false;
            request.width = value.toInt(&ok);
            // Both limits are accepted. Text that is not a number leaves 0 in the width, but the
            // command returns before the request is used.
            if (!ok || request.width < 16 || request.width > 8192)
                return cli::usage("export", QString("--width needs a number of pixels from 16 to 8192, not '%1'").arg(value));
        } else if (arg == QLatin1String("--unit")) {
            if (value != QLatin1String("km/h") && value != QLatin1String("mph") && value != QLatin1String("m/s"))
                return cli::usage("export", QString("unknown unit '%1' (km/h, mph or m/s)").arg(value));
            request.speedUnit = value;
        } else if (arg == QLatin1String("-o")) {
            // Made absolute against the current directory, which gives the service and the
            // messages below a full path.
            request.directory = QFileInfo(value).absoluteFilePath();
        } else if (arg == QLatin1String("--mirror-rear")) {
            request.mirrorRear = true;
        } else if (arg == QLatin1String("--overlay")) {
            request.overlay = true;
        } else if (arg == QLatin1String("--")) {
            // Everything after the separator is a recording, even a name that starts with a dash.
            recordings += args.mid(i + 1);
            break;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return cli::usage("export", QString("unknown option '%1'").arg(arg));
        } else {
            recordings << arg;
        }
    }
    if (recordings.isEmpty())
        return cli::usage("export", "expected at least one RECORDING");
    // An end below 0 means none was given and skips the test. Equal values are refused too: from
    // 10 to 10 would be an empty span.
    if (request.to >= 0 && request.to <= request.from)
        return cli::usage("export", QString("--to (%1) must come after --from (%2)").arg(request.to).arg(request.from));
    // Only the default folder is made when needed. A folder named with -o must exist already, so a
    // mistyped name is reported instead of being created.
    if (request.directory.isEmpty()) {
        QString error;
        if (!ExportService::makeDefaultFolder(&error))
            return cli::fail("export", error);
        request.directory = ExportService::defaultFolder();
    } else if (!QFileInfo(request.directory).isDir()) {
        return cli::fail("export", QString("%1 is not a folder").arg(request.directory));
    }

    RecFileManager catalogue;
    for (const QString &recording : std::as_const(recordings)) {
        const QFileInfo info(recording);
        // Checked for each recording before the export begins, so one wrong name stops the command
        // while nothing has been written.
        if (!info.isFile())
            return cli::fail("export", QString("cannot read '%1': no such file").arg(recording));
        const RecFileUnitPtr unit = catalogue.ParserFileName(info.absoluteFilePath());
        // The second path is left empty for a recording with a single channel.
        request.pieces.append({info.absoluteFilePath(), unit->channelCount() > 1 ? unit->subfilePath() : QString()});
    }

    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    const bool terminal = ::isatty(STDERR_FILENO);
    ExportProgress progress;
    progress.cancel = &interrupted;
    // Without a terminal the callback stays unset, and no control sequences reach a redirected
    // log.
    if (terminal)
        progress.report = showProgress;
    const ExportResult result = ExportService::run(kind, request, progress);
    // Erases the progress line before an error or the JSON is printed.
    if (terminal) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    if (!result.ok)
        return cli::fail("export", result.error);

    QJsonArray files;
    for (const QString &file : result.files)
        files.append(file);
    // Takes the span from the result, not from the request, because the span written can differ
    // from the one asked for, for instance by starting at an earlier key frame.
    cli::printJson(QJsonObject{{"files", files}, {"from", result.from}, {"to", result.to}});
    return 0;
}
