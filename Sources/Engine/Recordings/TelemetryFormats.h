#pragma once

#include "UserData.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

// A recording's G-sensor samples and GPS fixes as the telemetry files are written from them.
struct RecordingTelemetry {
    QList<UserDataPtr> gsensor;
    QList<UserDataPtr> gps;
    // The filed fixes in time order, and for each filed sample the time it is filed under.
    QMap<QDateTime, UserDataPtr> track;
    QHash<const UserData *, QDateTime> keys;
    QString name;
    // The recording's start, which subtitle times count from; invalid when the name has none.
    QDateTime start;
};

// The telemetry of an MP4 recording as playback reads it, GPS times brought closest to the
// reference in whole quarter hours; the name is left for the caller to set.
RecordingTelemetry readRecordingTelemetry(const QString &path, const QDateTime &referenceTime);

// {"gsensor": [...], "gps": [...]} in file order, speeds in knots.
QByteArray telemetryJson(const RecordingTelemetry &telemetry);
// The GPS rows with a header line, a blank line, the G-sensor rows.
QByteArray telemetryCsv(const RecordingTelemetry &telemetry);
// A GPX 1.1 track of the filed fixes in time order, speed in m/s.
QByteArray telemetryGpx(const RecordingTelemetry &telemetry);
// The same track as a KML line with one point per fix.
QByteArray telemetryKml(const RecordingTelemetry &telemetry);
// The same track as a GeoJSON line and one point per fix.
QByteArray telemetryGeoJson(const RecordingTelemetry &telemetry);
// Subtitles from each fix to the next (a second at most): the local time and the speed.
QByteArray telemetrySrt(const RecordingTelemetry &telemetry);
