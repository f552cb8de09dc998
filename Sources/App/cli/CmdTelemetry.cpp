/*
 * Extracts the G-sensor and GPS data of one recording and prints them in one of six text formats.
 * The file is opened briefly just to report a clear reason if it cannot be read; the extraction
 * gets the path and not this open file. The reference time must be settled before that, from the
 * command line or else from the file name. The resulting telemetry then goes to the one formatter
 * that the chosen format selects.
 */
#include "CliOutput.h"
#include "Commands.h"

#include "RecFileManager.h"
#include "TelemetryFormats.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

const char kHelp[] =
    "usage: tandem-cli telemetry [--format json|csv|gpx|kml|geojson|srt] [--reference-time ISO8601] FILE\n"
    "\n"
    "Extracts the G-sensor samples and GPS fixes that the camera stored in an MP4 recording, as\n"
    "playback does, and prints them.\n"
    "\n"
    "  --format json             (default) {\"gsensor\": [{x, y, z}...], \"gps\": [{valid, latitude,\n"
    "                            latDir, longitude, lonDir, speed, course, key}...]} in file order;\n"
    "                            speed in knots; key is the UTC time the fix is filed under, null\n"
    "                            for a fix that is not filed (no fix, or a repeated second)\n"
    "  --format csv              the GPS rows with a header line, a blank line, the G-sensor rows\n"
    "  --format gpx              a GPX 1.1 track of the filed fixes in time order, speed in m/s\n"
    "  --format kml              the same track as a KML line with one point per fix\n"
    "  --format geojson          the same track as a GeoJSON line and one point per fix, with its\n"
    "                            time and speed in m/s\n"
    "  --format srt              subtitles for any player: from each fix to the next (a second at\n"
    "                            most), the local time and the speed in km/h and mph\n"
    "  --reference-time ISO8601  the recording's start time, which GPS times are brought closest\n"
    "                            to in whole quarter hours; by default the start time in the file\n"
    "                            name, none when the name has none\n"
    "  --help                    show this text\n"
    "\n"
    "A file without telemetry gives empty lists or an empty track.\n"
    "Exit status: 0 success, 1 when FILE cannot be read, 2 for a usage error.\n";

// A new format needs a value here, a row in the name table, a case in the switch, and a mention in
// the help, the unknown-format message and the command's summary in Commands.h.
enum class Format { json, csv, gpx, kml, geojson, srt };

}  // namespace

int runTelemetry(const QStringList &args)
{
    Format format = Format::json;
    // Stays empty unless the option is given, which is what lets the file name supply the time
    // later.
    std::optional<QDateTime> referenceTime;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        // A copy, not a reference, because an argument of the form name=value is cut down to its
        // name below.
        QString arg = args[i];
        QString value;
        const bool takesValue = arg == QLatin1String("--format") || arg == QLatin1String("--reference-time");
        if (takesValue) {
            if (i + 1 >= args.size())
                return cli::usage("telemetry", QString("%1 needs a value").arg(arg));
            value = args[++i];
        } else if (arg.startsWith(QLatin1String("--format=")) || arg.startsWith(QLatin1String("--reference-time="))) {
            // The value has to be taken before arg is shortened, or it would be lost.
            // "--format=gpx" becomes the value "gpx" and the name "--format", so both spellings
            // meet in the same branches below.
            value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
        }

        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cli::print(kHelp);
            return 0;
        } else if (arg == QLatin1String("--format")) {
            // Built once, on first use. Names match exactly, so "GPX" is unknown.
            static const QHash<QString, Format> formats{
                {"json", Format::json}, {"csv", Format::csv},         {"gpx", Format::gpx},
                {"kml", Format::kml},   {"geojson", Format::geojson}, {"srt", Format::srt}};
            // The check is needed because QHash::value returns a zero Format for a missing key,
            // and that is json: a mistyped name would print JSON without a word.
            if (!formats.contains(value))
                return cli::usage(
                    "telemetry", QString("unknown format '%1' (json, csv, gpx, kml, geojson or srt)").arg(value));
            format = formats.value(value);
        } else if (arg == QLatin1String("--reference-time")) {
            // A time that ends in Z or an offset is read as such; one without either is taken as
            // local time.
            const QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
            if (!time.isValid())
                return cli::usage("telemetry", QString("'%1' is not an ISO 8601 time").arg(value));
            referenceTime = time;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // The length test lets a lone "-" through as a file name.
            return cli::usage("telemetry", QString("unknown option '%1'").arg(arg));
        } else {
            files << arg;
        }
    }
    if (files.size() != 1)
        return cli::usage("telemetry", "expected one FILE");
    const QString path = files.first();

    const QFileInfo info(path);
    QFile file(path);
    // A missing file and a folder are caught before the open, so each gets its own wording; other
    // causes are reported with the system's error text.
    if (!info.exists())
        return cli::fail("telemetry", QString("cannot read '%1': no such file").arg(path));
    if (info.isDir())
        return cli::fail("telemetry", QString("cannot read '%1': it is a folder").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return cli::fail("telemetry", QString("cannot read '%1': %2").arg(path, file.errorString()));
    file.close();


    // An explicit time wins over the one in the name. The next call dereferences referenceTime, so
    // it has to be filled by then.
    if (!referenceTime)
        referenceTime = RecFileManager().ParserFileName(path)->recTime();
    RecordingTelemetry telemetry = readRecordingTelemetry(path, *referenceTime);
    // Set before the switch, as the formatters are given nothing but the telemetry. It is the file
    // name without its folder.
    telemetry.name = info.fileName();

    // No default is needed: format starts as json and changes only to values from the name table.
    switch (format) {
    case Format::json:
        cli::print(telemetryJson(telemetry));
        break;
    case Format::csv:
        cli::print(telemetryCsv(telemetry));
        break;
    case Format::gpx:
        cli::print(telemetryGpx(telemetry));
        break;
    case Format::kml:
        cli::print(telemetryKml(telemetry));
        break;
    case Format::geojson:
        cli::print(telemetryGeoJson(telemetry));
        break;
    case Format::srt:
        cli::print(telemetrySrt(telemetry));
        break;
    }
    return 0;
}
