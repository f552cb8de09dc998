/*
 * Parses the archive arguments into an action, a folder and a query, then imports a card,
 * refreshes the index or searches it, and prints the result as JSON on standard output. Every
 * option is checked before an action starts, so a usage error ends with status 2 and no work done.
 * Find and index both go through openIndex, which synchronises the index with the files before it
 * is read; import gets its index counts back from the import itself. Signal handlers and a shared
 * flag let Ctrl-C stop an import in an orderly way, and progress stays on standard error, apart
 * from the JSON.
 */
#include "CliOutput.h"
#include "Commands.h"

#include "ArchiveFolder.h"
#include "ArchiveImport.h"
#include "ArchiveIndex.h"
#include "ArchiveSync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonValue>

#include <atomic>
#include <cmath>
#include <csignal>
#include <unistd.h>

namespace {

// The default of 100 metres, the event names and the date forms are written out again in the
// parsing code, so the text and runArchive have to change together.
const char kHelp[] =
    "usage: tandem-cli archive import CARD [--archive DIR]\n"
    "       tandem-cli archive find [--near LAT,LON[,METRES]] [--box S,W,N,E] [--from DATE] [--to DATE]\n"
    "                               [--event jolt|braking|event] [--speed-over KMH] [--archive DIR]\n"
    "       tandem-cli archive index [--archive DIR]\n"
    "\n"
    "Keeps every drive in an archive folder and finds moments in it again.\n"
    "\n"
    "  import CARD      files the card's recordings that the archive does not hold yet under\n"
    "                   YYYY/MM/DD/ by their start, names kept (same name, size and SHA-256:\n"
    "                   skipped), then brings the index up to date; the card is only read. Prints\n"
    "                   {archive, copied, skipped, bytes, conflicts, indexed}; progress goes to\n"
    "                   standard error on a terminal. Ctrl-C stops it with no partial file left.\n"
    "  find             prints the moments that match every filter given, as JSON\n"
    "                   [{recording, offset, time, trip: {start, end}, latitude, longitude,\n"
    "                   speed, event, g}...]: offset in seconds into the recording, speed in km/h,\n"
    "                   times local. Without --event a place or a speed gives one moment per\n"
    "                   pass (the nearest to --near), and dates alone one per recording.\n"
    "  index            brings the index up to date with the archive's files (it is rebuilt\n"
    "                   when missing) and prints its counts\n"
    "\n"
    "  --archive DIR             the archive folder; by default the one chosen in the\n"
    "                            preferences, else \"Tandem archive\" in the videos folder\n"
    "  --near LAT,LON[,METRES]   within METRES (default 100) of a point, in decimal degrees\n"
    "  --box S,W,N,E             inside a box of latitudes and longitudes\n"
    "  --from DATE, --to DATE    from or up to a local date (YYYY-MM-DD, the whole day) or time\n"
    "                            (YYYY-MM-DDTHH:MM[:SS])\n"
    "  --event KIND              jolts, hard braking or event recordings\n"
    "  --speed-over KMH          faster than KMH km/h\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

// Set by the signal handler and handed by address to the import, which reports through
// result.cancelled that it stopped early. Nothing sets it back to false, which fits a process that
// runs one command.
std::atomic<bool> interrupted{false};

// Does nothing but set the flag, because a signal handler may interrupt any code and must not
// allocate, print or take a lock.
void interrupt(int)
{
    interrupted.store(true);
}

// Gives back status 2, so the parser can return the call's result directly.
int usage(const QString &message)
{
    return cli::usage("archive", message);
}

// Gives back status 1, for failures that come after the arguments were accepted.
int fail(const QString &message)
{
    return cli::fail("archive", message);
}

// Takes all of the list or nothing: one bad part, or a count outside least to most, gives no
// value. Spaces around a number are accepted, so "52.5, 13.4" gives two values, while "52.5,"
// fails because its second part is empty.
std::optional<QVector<double>> numbers(const QString &text, int least, int most)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < least || parts.size() > most)
        return std::nullopt;
    QVector<double> values;
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        // The text "nan" converts without an error, and since comparisons with NaN are false it
        // would slip through the range checks in runArchive.
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        values.append(value);
    }
    return values;
}

// A day alone covers the whole day: its start for --from, its last millisecond for --to.
std::optional<int64_t> dateMs(const QString &text, bool endOfDay)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    // Ten characters are exactly YYYY-MM-DD. Longer text goes on to the date-time parser, even
    // where the date parser has accepted its leading part.
    if (day.isValid() && text.size() == 10) {
        const QDateTime start = day.startOfDay();
        // The end is the next day's start less one millisecond, normally 23:59:59.999. Adding 24
        // hours to the start instead would be wrong on days when the clocks change.
        return endOfDay ? day.addDays(1).startOfDay().toMSecsSinceEpoch() - 1 : start.toMSecsSinceEpoch();
    }
    // A time is taken as the exact instant whatever endOfDay says: --to with T10:15 ends at
    // 10:15:00.000, not at the end of that minute.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

// Prints local time with milliseconds, and JSON null for a missing value so that the key stays in
// the object.
QJsonValue timeOrNull(const std::optional<int64_t> &ms)
{
    if (!ms)
        return QJsonValue::Null;
    return QDateTime::fromMSecsSinceEpoch(*ms).toString(Qt::ISODateWithMs);
}

// Rounds by scaling up and down again: 48.26 with one decimal becomes 482.6, then 483, then 48.3.
// The result stays a JSON number.
QJsonValue numberOrNull(const std::optional<double> &value, int decimals)
{
    if (!value)
        return QJsonValue::Null;
    const double scale = std::pow(10.0, decimals);
    return std::round(*value * scale) / scale;
}

// Redraws one terminal line, at most about every 100 ms, however often the import reports.
void showProgress(const ArchiveImportProgress &p)
{
    static QElapsedTimer shown;
    // The timer is invalid until the first call, so that one is drawn. A report with all bytes
    // done also passes, otherwise the line could stop short of 100%.
    if (shown.isValid() && shown.elapsed() < 100 && p.bytesDone < p.bytesTotal)
        return;
    shown.start();
    // An import with nothing to copy counts as complete, which also avoids a division by zero.
    // With 512 of 2048 bytes done this gives 25.
    const int percent = p.bytesTotal > 0 ? int(p.bytesDone * 100 / p.bytesTotal) : 100;
    QString line = QStringLiteral("archive: %1% (%2 of %3 files)").arg(percent).arg(p.filesDone).arg(p.filesTotal);
    // A negative value stands for no estimate and leaves the time out.
    if (p.secondsLeft >= 0)
        line += QStringLiteral(", about %1 s left").arg(qRound(p.secondsLeft));
    // The carriage return goes back to the start of the line and the escape sequence erases it, so
    // a shorter text leaves no remains of a longer one.
    std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int runImport(const QString &card, const QString &root)
{
    if (!QFileInfo(card).isDir())
        return fail(QStringLiteral("no such card or folder: %1").arg(card));
    // Installed before the import starts, so that Ctrl-C sets the flag instead of ending the
    // process in the middle of a copy.
    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    // With standard error redirected, the import gets an empty callback and no control sequences
    // end up in a log.
    const bool terminal = ::isatty(STDERR_FILENO);
    const ArchiveImportResult result =
        ArchiveImport::run(card, root, &interrupted, terminal ? ArchiveImport::Progress(showProgress) : ArchiveImport::Progress());
    // Clears the progress line first, so that an error message or the JSON does not run on from
    // it.
    if (terminal) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    // Failure is tested before cancellation, so an import that both failed and was stopped reports
    // the error.
    if (!result.ok)
        return fail(result.error);
    if (result.cancelled)
        return fail(QStringLiteral("import stopped; %1 files were filed whole, the next import carries on")
                        .arg(result.copied));
    // Conflicts are reported in the output only; the exit status is still 0, so a script has to
    // look at this array.
    QJsonArray conflicts;
    for (const QString &path : result.conflicts)
        conflicts.append(path);
    cli::printJson(QJsonObject{
        {"archive", QDir(root).absolutePath()},
        {"copied", result.copied},
        {"skipped", result.skipped},
        {"bytes", double(result.bytesCopied)},
        {"conflicts", conflicts},
        {"indexed", QJsonObject{{"added", result.index.added},
                                {"updated", result.index.updated},
                                {"removed", result.index.removed}}},
    });
    return 0;
}

// Checks the folder, opens the index and brings it up to date, in that order. On false, error
// holds a message ready to print and the index must not be queried.
bool openIndex(ArchiveIndex &index, const QString &root, QString &error)
{
    // Comes first so that a mistyped --archive is reported as a missing archive rather than as an
    // index error.
    if (!QFileInfo(root).isDir()) {
        error = QStringLiteral("no archive in '%1'").arg(root);
        return false;
    }
    if (!index.open(archive::indexFile(root), &error)) {
        // The string is both source and target here; arg() builds the new text before the
        // assignment replaces the old.
        error = QStringLiteral("cannot open the index: %1").arg(error);
        return false;
    }
    const ArchiveSyncResult sync = syncArchiveIndex(index, QDir(root).absolutePath());
    if (!sync.ok) {
        error = QStringLiteral("cannot update the index: %1").arg(sync.error);
        return false;
    }
    return true;
}

int runIndex(const QString &root)
{
    // openIndex does the actual updating; the rest only reports the row counts.
    ArchiveIndex index;
    QString error;
    if (!openIndex(index, root, error))
        return fail(error);
    QJsonObject counts;
    // The hash has no fixed order, but QJsonObject keeps its keys sorted, so the output order is
    // stable.
    const QHash<QString, int64_t> rows = index.counts();
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
        counts.insert(it.key(), double(it.value()));
    cli::printJson(counts);
    return 0;
}

// Prints an array even when nothing matches; an empty result is a success with status 0.
int runFind(const ArchiveQuery &query, const QString &root)
{
    ArchiveIndex index;
    QString error;
    if (!openIndex(index, root, error))
        return fail(error);
    QJsonArray moments;
    const QDir folder(root);
    for (const ArchiveMoment &m : index.find(query)) {
        // Stays null for a moment without a trip start, so a reader can tell that from a trip
        // whose end alone is null.
        QJsonValue trip = QJsonValue::Null;
        if (m.tripStartMs)
            trip = QJsonObject{{"start", timeOrNull(m.tripStartMs)}, {"end", timeOrNull(m.tripEndMs)}};
        // Paths are resolved against the archive folder, so they come out absolute even for a
        // relative --archive. The offset is rounded to milliseconds, 12.34567 becoming 12.346, and
        // g is given only for events other than the plain "event" kind.
        moments.append(QJsonObject{
            {"recording", folder.absoluteFilePath(m.path)},
            {"offset", std::round(m.offset * 1000) / 1000},
            {"time", timeOrNull(m.timeMs)},
            {"trip", trip},
            {"latitude", numberOrNull(m.latitude, 7)},
            {"longitude", numberOrNull(m.longitude, 7)},
            {"speed", numberOrNull(m.speedKmh, 1)},
            {"event", m.event.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m.event)},
            {"g", m.event.isEmpty() || m.event == QLatin1String("event") ? QJsonValue(QJsonValue::Null)
                                                                         : numberOrNull(m.g, 2)},
        });
    }
    cli::printJson(moments);
    return 0;
}

}  // namespace

// Expects the action as the first argument; options and the card may follow in any order, and a
// repeated option keeps its last value. Returns the process's exit status.
int runArchive(const QStringList &args)
{
    if (args.isEmpty())
        return usage(QStringLiteral("expected import, find or index"));
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        cli::print(kHelp);
        return 0;
    }
    const QString action = args.first();
    if (action != QLatin1String("import") && action != QLatin1String("find") && action != QLatin1String("index"))
        return usage(QStringLiteral("unknown action '%1'; expected import, find or index").arg(action));

    QString root;
    QStringList positional;
    ArchiveQuery query;
    static const QStringList valued{"--archive", "--near", "--box", "--from", "--to", "--event", "--speed-over"};
    // The valued options without --archive, the one that all three actions share. A new search
    // filter has to be added to both lists.
    static const QStringList findOnly{"--near", "--box", "--from", "--to", "--event", "--speed-over"};
    for (int i = 1; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            // Splits at the first equals sign only, so a value may contain further ones. Options
            // that take no value are refused in this form.
            value = arg.section(QLatin1Char('='), 1);
            arg = arg.section(QLatin1Char('='), 0, 0);
            if (!valued.contains(arg))
                return usage(QStringLiteral("unknown option '%1'").arg(args[i]));
        } else if (valued.contains(arg)) {
            // The next argument is taken as the value whatever it looks like, which lets --near
            // -33.9,18.4 work although it begins with a dash.
            if (i + 1 >= args.size())
                return usage(QStringLiteral("%1 needs a value").arg(arg));
            value = args[++i];
        }
        if (findOnly.contains(arg) && action != QLatin1String("find"))
            return usage(QStringLiteral("%1 belongs to find").arg(arg));

        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cli::print(kHelp);
            return 0;
        } else if (arg == QLatin1String("--archive")) {
            root = value;
        } else if (arg == QLatin1String("--near")) {
            const auto v = numbers(value, 2, 3);
            // The test for a missing result comes first, as the later ones index into it. A radius
            // of 0 is refused; without a third number the radius is 100.
            if (!v || std::abs((*v)[0]) > 90 || std::abs((*v)[1]) > 180 || (v->size() == 3 && (*v)[2] <= 0))
                return usage(QStringLiteral("--near needs LAT,LON[,METRES], not '%1'").arg(value));
            query.near = ArchiveQuery::Near{(*v)[0], (*v)[1], v->size() == 3 ? (*v)[2] : 100.0};
        } else if (arg == QLatin1String("--box")) {
            const auto v = numbers(value, 4, 4);
            // Latitudes are at positions 0 and 2, longitudes at 1 and 3. Equal edges are allowed,
            // but a box across the 180th meridian, such as 170 to -170, is refused.
            if (!v || (*v)[0] > (*v)[2] || (*v)[1] > (*v)[3])
                return usage(QStringLiteral("--box needs S,W,N,E with S <= N and W <= E, not '%1'").arg(value));
            query.box = ArchiveQuery::Box{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
            const bool to = arg == QLatin1String("--to");
            const auto ms = dateMs(value, to);
            if (!ms)
                return usage(QStringLiteral("%1 needs a date (YYYY-MM-DD) or a time (YYYY-MM-DDTHH:MM:SS), not '%2'")
                                 .arg(arg, value));
            (to ? query.toMs : query.fromMs) = *ms;
        } else if (arg == QLatin1String("--event")) {
            if (value != QLatin1String("jolt") && value != QLatin1String("braking") && value != QLatin1String("event"))
                return usage(QStringLiteral("unknown event '%1' (jolt, braking or event)").arg(value));
            query.event = value;
        } else if (arg == QLatin1String("--speed-over")) {
            bool ok = false;
            const double kmh = value.toDouble(&ok);
            if (!ok || !std::isfinite(kmh) || kmh < 0)
                return usage(QStringLiteral("--speed-over needs km/h, not '%1'").arg(value));
            query.speedOverKmh = kmh;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return usage(QStringLiteral("unknown option '%1'").arg(arg));
        } else {
            positional << arg;
        }
    }
    // Waits until the loop is over because the two may come in either order. The same day for both
    // is valid, since --to then means that day's last millisecond.
    if (query.fromMs && query.toMs && *query.toMs < *query.fromMs)
        return usage(QStringLiteral("--to comes before --from"));
    if (root.isEmpty())
        root = archive::defaultFolder();

    if (action == QLatin1String("import")) {
        if (positional.size() != 1)
            return usage(QStringLiteral("import expects one CARD"));
        return runImport(positional.first(), root);
    }
    // Only import takes a positional argument, so a stray word after find or index is an error
    // rather than being ignored.
    if (!positional.isEmpty())
        return usage(QStringLiteral("unexpected '%1'").arg(positional.first()));
    if (action == QLatin1String("index"))
        return runIndex(root);
    return runFind(query, root);
}
