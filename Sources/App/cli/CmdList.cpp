#include "CliOutput.h"
#include "Commands.h"

#include "MediaListService.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QUrl>

namespace {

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

}  // namespace

int runList(const QStringList &args)
{
    static const char *const kUsage = "usage: tandem-cli list [--mode all|always|event|parking|parkingEvent|manual] PATH...";
    MediaType mode = MediaType::all;
    QStringList locations;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cli::print(QByteArray(kUsage) + "\n\nPrints the recordings found under each PATH (folders are walked to any\n"
                                            "depth) as a JSON array sorted by date, oldest first.\n");
            return 0;
        }
        if (arg == QLatin1String("--mode") || arg.startsWith(QLatin1String("--mode="))) {
            QString value;
            if (arg.contains(QLatin1Char('=')))
                value = arg.section(QLatin1Char('='), 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return cli::usage("--mode needs a value (all, always, event, parking, parkingEvent or manual)");
            const std::optional<MediaType> parsed = mediaTypeFromName(value);
            if (!parsed)
                return cli::usage(QString("unknown mode '%1' (all, always, event, parking, parkingEvent or manual)").arg(value));
            mode = *parsed;
        } else if (arg.startsWith(QLatin1String("--")) && arg != QLatin1String("--")) {
            return cli::usage(QString("unknown option '%1'; %2").arg(arg, kUsage));
        } else if (arg == QLatin1String("--")) {
            locations += args.mid(i + 1);
            break;
        } else {
            locations.append(arg);
        }
    }
    if (locations.isEmpty())
        return cli::usage(kUsage);
    for (const QString &location : std::as_const(locations)) {
        if (!QFileInfo::exists(localPathOf(location)))
            return cli::fail(QString("no such file or folder: %1").arg(location));
    }

    MediaListService service;
    service.setType(mode);
    for (const QString &location : std::as_const(locations))
        service.add(location);

    QJsonArray list;
    for (const Media &media : service.mediaList()) {
        const std::optional<MediaType> type = media.type();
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
