/*
 * Lists the recordings found under the given paths, or the drives they form, as JSON. The
 * locations are checked first and then added to one list service, whose media list feeds either
 * output. For drives, each entry is turned into a record with path, folder, start and length, and
 * the grouping answers with indexes into that same list.
 */
#include "CliOutput.h"
#include "Commands.h"

#include "MediaListService.h"
#include "RecordingLength.h"
#include "TripGrouping.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QUrl>

namespace {

// Tests for a null string, not an empty one: an empty text that is not null is printed as "".
QJsonValue textOrNull(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString localPathOf(const QString &location)
{
    if (location.startsWith(QLatin1String("file://"))) {
        const QUrl url(location);
        if (url.isValid())
            return url.toLocalFile();
    }
    return location;
}

// Groups the list into drives. Exactly one record is appended for each media entry, in the same
// order, because the indexes in the resulting trips are used on the list itself; skipping an entry
// here would make them point at the wrong recordings.
QJsonArray tripsOf(const QVector<Media> &list)
{
    QList<TripRecording> recordings;
    for (const Media &media : list) {
        const QString path = localPathOf(media.urlString());
        recordings.append({path, QFileInfo(path).absolutePath(), media.date(), recordingSeconds(path),
                           media.type() == MediaType::event, media.wallTime()});
    }
    QJsonArray trips;
    for (const Trip &trip : groupTrips(recordings)) {
        QJsonArray chain;
        // The chain and the events are printed as the same locations that the plain listing gives
        // as url, so the two outputs can be matched.
        for (int i : trip.chain)
            chain.append(list[i].urlString());
        QJsonArray events;
        for (int i : trip.events)
            events.append(list[i].urlString());
        trips.append(QJsonObject{
            {"start", trip.start.toString(Qt::ISODate)},
            {"end", trip.end.toString(Qt::ISODate)},
            {"length", trip.seconds()},
            {"recordings", chain},
            {"events", events},
        });
    }
    return trips;
}

}  // namespace

int runList(const QStringList &args)
{
    static const char *const kUsage =
        "usage: tandem-cli list [--mode all|always|event|parking|parkingEvent|manual] [--trips] PATH...";
    MediaType mode = MediaType::all;
    bool trips = false;
    QStringList locations;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cli::print(QByteArray(kUsage) + "\n\nPrints the recordings found under each PATH (folders are walked to any\n"
                                            "depth) as a JSON array sorted by date, oldest first.\n"
                                            "\n"
                                            "--trips prints the drives instead: recordings that each start where the one\n"
                                            "before ended (within 2 s, in the same folder), with the event recordings that\n"
                                            "fall inside them, as [{start, end, length, recordings, events}...]; length in\n"
                                            "seconds, times local as the file names give them.\n");
            return 0;
        }
        if (arg == QLatin1String("--mode") || arg.startsWith(QLatin1String("--mode="))) {
            QString value;
            // Accepts both --mode=event and --mode event; the second form also steps over the
            // value.
            if (arg.contains(QLatin1Char('=')))
                value = arg.section(QLatin1Char('='), 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return cli::usage("list", "--mode needs a value (all, always, event, parking, parkingEvent or manual)");
            const std::optional<MediaType> parsed = mediaTypeFromName(value);
            if (!parsed)
                return cli::usage("list", QString("unknown mode '%1' (all, always, event, parking, parkingEvent or manual)").arg(value));
            mode = *parsed;
        } else if (arg == QLatin1String("--trips")) {
            trips = true;
        } else if (arg.startsWith(QLatin1String("--")) && arg != QLatin1String("--")) {
            // Only a double dash marks an unknown option. A word such as -x is taken as a path and
            // fails the existence check unless it exists.
            return cli::usage("list", QString("unknown option '%1'").arg(arg));
        } else if (arg == QLatin1String("--")) {
            locations += args.mid(i + 1);
            break;
        } else {
            locations.append(arg);
        }
    }
    if (locations.isEmpty())
        return cli::usage("list", "expected at least one PATH");
    // All locations are checked before the first is added, so one missing path fails the command
    // without a partial list.
    for (const QString &location : std::as_const(locations)) {
        if (!QFileInfo::exists(localPathOf(location)))
            return cli::fail("list", QString("no such file or folder: %1").arg(location));
    }

    MediaListService service;
    service.setType(mode);
    for (const QString &location : std::as_const(locations))
        service.add(location);

    // Both forms read the same service with the same mode set; --trips changes only what is made
    // of the list.
    if (trips) {
        cli::printJson(tripsOf(service.mediaList()));
        return 0;
    }
    QJsonArray list;
    for (const Media &media : service.mediaList()) {
        const std::optional<MediaType> type = media.type();
        // Missing details are written as null instead of being left out, so every object has the
        // same keys.
        list.append(QJsonObject{
            {"url", media.urlString()},
            {"mode", type ? QJsonValue(mediaTypeName(*type)) : QJsonValue(QJsonValue::Null)},
            {"channels", double(media.channels())},
            {"date", textOrNull(media.dateString())},
            {"time", textOrNull(media.timeString())},
            {"size", textOrNull(media.sizeString())},
        });
    }
    cli::printJson(list);
    return 0;
}
