/*
 * Gathers a recording's telemetry into one structure and turns it into JSON, CSV, GPX, KML,
 * GeoJSON or SRT text. The JSON and CSV writers walk the gps and gsensor lists and look up each
 * fix's time in keys, so a fix that was not filed still gets a row. The other four walk track,
 * whose map order gives them time order. The writers leave the structure unchanged, but GPX, KML
 * and GeoJSON read its name, which has to be set before they run.
 */
#include "TelemetryFormats.h"

#include "RecFileManager.h"
#include "SpeedUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QXmlStreamWriter>

namespace {

// Gives the fewest digits that read back as the same double. The decimal point is a dot whatever
// the system locale, so a number never adds a comma to a CSV row or a coordinate.
QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Converts to UTC first, so the text ends in Z: 09:05:30 at UTC+1 becomes 08:05:30Z. Milliseconds
// are dropped.
QString keyText(const QDateTime &key)
{
    return key.toUTC().toString(Qt::ISODate);
}

// One JSON value in compact form, as QJsonDocument writes it.
QByteArray jsonText(const QJsonValue &value)
{
    // QJsonDocument takes only an array or object at its top, so the value is wrapped in an array
    // and the brackets are cut off: [1.5] gives 1.5.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Members in the given order, which QJsonObject would sort by name.
QByteArray jsonObject(std::initializer_list<std::pair<const char *, QJsonValue>> members)
{
    // Names are written without escaping, so they must be plain literals; the values are escaped
    // by jsonText.
    QByteArrayList parts;
    for (const auto &[name, value] : members)
        parts << '"' + QByteArray(name) + "\": " + jsonText(value);
    return '{' + parts.join(", ") + '}';
}

// Puts one object on each line, indented to sit inside the top-level object of telemetryJson.
QByteArray jsonArray(const QByteArrayList &objects)
{
    if (objects.isEmpty())
        return "[]";
    return "[\n    " + objects.join(",\n    ") + "\n  ]";
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles inner quotes: a"b
// becomes "a""b".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// KML puts longitude before latitude, the reverse of the usual spoken order; the altitude is left
// out.
QString kmlCoordinates(const UserData &fix)
{
    return number(fix.getGpsLon()) + QLatin1Char(',') + number(fix.getGpsLat());
}

// Expects a time of zero or more; 3723004 ms gives 01:02:03,004. Hours do not wrap at 24.
QString srtTime(qint64 ms)
{
    return QString::asprintf("%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

}  // namespace

RecordingTelemetry readRecordingTelemetry(const QString &path, const QDateTime &referenceTime)
{
    RecFileManager manager;
    // Parsing has to come before the getters below, which hand out its results; a result that is
    // absent becomes an empty container.
    manager.parseUserData(path, referenceTime);

    RecordingTelemetry telemetry;
    telemetry.start = referenceTime;
    telemetry.gsensor = manager.getUserData_GSensor().value_or(QList<UserDataPtr>());
    telemetry.gps = manager.getUserData_GPSA().value_or(QList<UserDataPtr>());
    telemetry.track = manager.getUserData_GPS().value_or(QMap<QDateTime, UserDataPtr>());
    // Turns track around, from sample to time, so the writers that walk gps can find a fix's key
    // by its address. This works because both containers refer to the same sample objects.
    for (auto it = telemetry.track.constBegin(); it != telemetry.track.constEnd(); ++it)
        telemetry.keys.insert(it.value().get(), it.key());
    return telemetry;
}

QByteArray telemetryJson(const RecordingTelemetry &telemetry)
{
    QByteArrayList gsensor;
    for (const UserDataPtr &sample : telemetry.gsensor)
        gsensor << jsonObject({{"x", sample->gsensorX}, {"y", sample->gsensorY}, {"z", sample->gsensorZ}});
    QByteArrayList gps;
    for (const UserDataPtr &fix : telemetry.gps) {
        // A fix that is not in track has no entry here and gets a null key instead of being left
        // out.
        const auto key = telemetry.keys.constFind(fix.get());
        gps << jsonObject({
            {"valid", fix->gpsValid()},
            {"latitude", fix->gpsLatitude},
            {"latDir", fix->gpsLatDir()},
            {"longitude", fix->gpsLongitude},
            {"lonDir", fix->gpsLonDir()},
            {"speed", fix->gpsSpeed},
            {"course", fix->gpsAltitude},
            {"key", key == telemetry.keys.constEnd() ? QJsonValue(QJsonValue::Null) : QJsonValue(keyText(*key))},
        });
    }
    return "{\n  \"gsensor\": " + jsonArray(gsensor) + ",\n  \"gps\": " + jsonArray(gps) + "\n}\n";
}

QByteArray telemetryCsv(const RecordingTelemetry &telemetry)
{
    QString text = QStringLiteral("valid,latitude,latDir,longitude,lonDir,speed,course,key\n");
    for (const UserDataPtr &fix : telemetry.gps) {
        // As in the JSON, an unfiled fix keeps its row; its last column is empty.
        const auto key = telemetry.keys.constFind(fix.get());
        text += QStringList{csvField(fix->gpsValid()), number(fix->gpsLatitude), csvField(fix->gpsLatDir()),
                            number(fix->gpsLongitude), csvField(fix->gpsLonDir()), number(fix->gpsSpeed),
                            number(fix->gpsAltitude),
                            key == telemetry.keys.constEnd() ? QString() : keyText(*key)}
                    .join(QLatin1Char(','))
            + QLatin1Char('\n');
    }
    text += QStringLiteral("\nx,y,z\n");
    for (const UserDataPtr &sample : telemetry.gsensor)
        text += number(sample->gsensorX) + QLatin1Char(',') + number(sample->gsensorY) + QLatin1Char(',')
            + number(sample->gsensorZ) + QLatin1Char('\n');
    return text.toUtf8();
}

// GPX 1.1 has no speed element of its own; the speed goes into the track point extension that
// map tools commonly read, which keeps the file valid against the GPX 1.1 schema.
QByteArray telemetryGpx(const RecordingTelemetry &telemetry)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("gpx");
    // The namespaces are declared before the schemaLocation attribute and the extension elements
    // use them; otherwise the writer would make up prefixes of its own.
    xml.writeDefaultNamespace("http://www.topografix.com/GPX/1/1");
    xml.writeNamespace("http://www.garmin.com/xmlschemas/TrackPointExtension/v2", "gpxtpx");
    xml.writeNamespace("http://www.w3.org/2001/XMLSchema-instance", "xsi");
    xml.writeAttribute("version", "1.1");
    xml.writeAttribute("creator", "tandem-cli");
    xml.writeAttribute("http://www.w3.org/2001/XMLSchema-instance", "schemaLocation",
                       "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd "
                       "http://www.garmin.com/xmlschemas/TrackPointExtension/v2 "
                       "https://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd");
    xml.writeStartElement("trk");
    xml.writeTextElement("name", telemetry.name);
    xml.writeStartElement("trkseg");
    for (auto it = telemetry.track.constBegin(); it != telemetry.track.constEnd(); ++it) {
        const UserData &fix = *it.value();
        xml.writeStartElement("trkpt");
        xml.writeAttribute("lat", number(fix.getGpsLat()));
        xml.writeAttribute("lon", number(fix.getGpsLon()));
        // The GPX schema fixes the order of a point's children: time has to come before
        // extensions.
        xml.writeTextElement("time", keyText(it.key()));
        xml.writeStartElement("extensions");
        xml.writeStartElement("http://www.garmin.com/xmlschemas/TrackPointExtension/v2", "TrackPointExtension");
        xml.writeTextElement("http://www.garmin.com/xmlschemas/TrackPointExtension/v2", "speed",
                             number(fix.gpsSpeed * kKnotInMetresPerSecond));
        // These three calls close TrackPointExtension, extensions and trkpt, in that order.
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    }
    // Closes the elements still open: trkseg, trk and gpx. An empty track gives a document with an
    // empty segment.
    xml.writeEndDocument();
    return bytes;
}

QByteArray telemetryKml(const RecordingTelemetry &telemetry)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("kml");
    xml.writeDefaultNamespace("http://www.opengis.net/kml/2.2");
    xml.writeStartElement("Document");
    xml.writeTextElement("name", telemetry.name);
    // A line needs two points at least; a shorter track is its point placemarks alone.
    if (telemetry.track.size() >= 2) {
        QStringList coordinates;
        for (const UserDataPtr &fix : telemetry.track)
            coordinates << kmlCoordinates(*fix);
        xml.writeStartElement("Placemark");
        xml.writeTextElement("name", telemetry.name);
        xml.writeStartElement("LineString");
        xml.writeTextElement("tessellate", "1");
        // Spaces separate the points, since commas already separate the numbers within one.
        xml.writeTextElement("coordinates", coordinates.join(QLatin1Char(' ')));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    for (auto it = telemetry.track.constBegin(); it != telemetry.track.constEnd(); ++it) {
        const UserData &fix = *it.value();
        xml.writeStartElement("Placemark");
        xml.writeTextElement("name", keyText(it.key()));
        xml.writeStartElement("TimeStamp");
        xml.writeTextElement("when", keyText(it.key()));
        xml.writeEndElement();
        // The speed goes into the description as text, converted from knots: 10 knots is about
        // 5.14 m/s.
        xml.writeTextElement("description",
                             QStringLiteral("%1 m/s").arg(number(fix.gpsSpeed * kKnotInMetresPerSecond)));
        xml.writeStartElement("Point");
        xml.writeTextElement("coordinates", kmlCoordinates(fix));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return bytes;
}

QByteArray telemetryGeoJson(const RecordingTelemetry &telemetry)
{
    // RFC 7946: positions are longitude first.
    const auto position = [](const UserData &fix) { return QJsonArray{fix.getGpsLon(), fix.getGpsLat()}; };
    QJsonArray features;
    // A GeoJSON LineString needs at least two positions, so a shorter track gives point features
    // only, or an empty collection.
    if (telemetry.track.size() >= 2) {
        QJsonArray line;
        for (const UserDataPtr &fix : telemetry.track)
            line.append(position(*fix));
        features.append(QJsonObject{
            {"type", "Feature"},
            {"geometry", QJsonObject{{"type", "LineString"}, {"coordinates", line}}},
            {"properties", QJsonObject{{"name", telemetry.name}}},
        });
    }
    for (auto it = telemetry.track.constBegin(); it != telemetry.track.constEnd(); ++it) {
        const UserData &fix = *it.value();
        features.append(QJsonObject{
            {"type", "Feature"},
            {"geometry", QJsonObject{{"type", "Point"}, {"coordinates", position(fix)}}},
            {"properties", QJsonObject{{"time", keyText(it.key())}, {"speed", fix.gpsSpeed * kKnotInMetresPerSecond}}},
        });
    }
    const QJsonObject collection{{"type", "FeatureCollection"}, {"features", features}};
    return QJsonDocument(collection).toJson(QJsonDocument::Indented);
}

QByteArray telemetrySrt(const RecordingTelemetry &telemetry)
{
    QString text;
    // This return also protects the line below, since firstKey must not be called on an empty map.
    if (telemetry.track.isEmpty())
        return {};
    // Without a start time in the name, the subtitles count from the first fix.
    const QDateTime start = telemetry.start.isValid() ? telemetry.start : telemetry.track.firstKey();
    // Counts written subtitles, not fixes, so the numbering starts at 1 and has no gaps where
    // fixes are skipped.
    int index = 0;
    for (auto it = telemetry.track.constBegin(); it != telemetry.track.constEnd(); ++it) {
        // Fixes from before the start are skipped, because a subtitle time cannot be negative.
        const qint64 from = start.msecsTo(it.key());
        if (from < 0)
            continue;
        const auto next = std::next(it);
        // Ends the subtitle after one second or at the next fix, whichever is sooner, so subtitles
        // never overlap. A fix at 2000 ms followed by one at 2400 ends at 2400; followed by one at
        // 5000, it ends at 3000.
        qint64 to = from + 1000;
        if (next != telemetry.track.constEnd())
            to = std::min(to, start.msecsTo(next.key()));
        if (to <= from)
            continue;
        // Goes from knots through m/s to km/h: 60 knots is 111.12 km/h, shown as 111 km/h and 69
        // mph. Rounding happens only at display, so the mph figure comes from the unrounded km/h.
        const double kmh = it.value()->gpsSpeed * kKnotInMetresPerSecond * 3.6;
        text += QString::number(++index) + QLatin1Char('\n') + srtTime(from) + QStringLiteral(" --> ")
            + srtTime(to) + QLatin1Char('\n')
            + it.key().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QStringLiteral("  %1 km/h  %2 mph\n\n")
                  .arg(qRound(kmh))
                  .arg(qRound(kmh / 1.609344));
    }
    return text.toUtf8();
}
