/*
 * Builds the overlay text of one recording and the timed commands that change it. The constructor
 * reads the start time and mode from the file name and the fixes from the telemetry; after that
 * the const methods only read this state. commands asks lineAt for one line per whole second and
 * wraps each in a drawtext command for sendcmd.
 */
#include "CompositeOverlayText.h"

#include "CompositeGraph.h"
#include "RecFileManager.h"
#include "RecFileNameTime.h"
#include "SpeedUnits.h"

#include <QFileInfo>

#include <cmath>

CompositeOverlayText::CompositeOverlayText(const QString &frontPath, double recordingSeconds,
                                           const QString &speedUnit)
    : _seconds(recordingSeconds), _speedUnit(speedUnit)
{
    const QString name = QFileInfo(frontPath).fileName();
    _start = recFileStartTime(name, RecFileHourStyle::oneToTwentyFour);
    // The word after the channel letter: normal, event, motion, parking, manual.
    _mode = QFileInfo(frontPath).completeBaseName().section(QLatin1Char('_'), 2, 2);

    RecFileManager telemetry;
    // The start time has to be parsed before this call, which takes it as an argument. The list is
    // then copied into the member, since the reader is local to the constructor.
    telemetry.parseUserData(frontPath, _start);
    if (telemetry.getUserData_GPSA())
        _fixes = *telemetry.getUserData_GPSA();
}

QString CompositeOverlayText::speedText(const UserData &fix) const
{
    if (_speedUnit == QLatin1String("mph"))
        return QStringLiteral("%1 mph").arg(std::lround(fix.gpsSpeed * kKnotsToMilesPerHour));
    if (_speedUnit == QLatin1String("m/s"))
        return QStringLiteral("%1 m/s").arg(fix.gpsSpeed * kKnotInMetresPerSecond, 0, 'f', 1);
    return QStringLiteral("%1 km/h").arg(std::lround(fix.gpsSpeed * kKnotsToKilometresPerHour));
}

QString CompositeOverlayText::lineAt(double seconds) const
{
    QStringList parts;
    const qint64 second = qint64(std::floor(std::max(0.0, seconds)));
    if (_start.isValid())
        parts << _start.addSecs(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // The fixes spread evenly over the recording, as the player reads them.
    UserDataPtr fix;
    if (!_fixes.isEmpty() && _seconds > 0) {
        // With 120 fixes over 60 s, second 10 gives index 20. The clamp covers times at or past
        // the end, where the index would equal or exceed the list size, and negative times.
        const int index = int(std::floor(_fixes.size() * seconds / _seconds));
        fix = _fixes.value(std::clamp(index, 0, int(_fixes.size()) - 1));
    }
    if (fix && fix->gpsValid() == QLatin1String("A")) {
        parts << speedText(*fix);
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(fix->gpsLatitude, 0, 'f', 5)
                     .arg(fix->gpsLatDir())
                     .arg(fix->gpsLongitude, 0, 'f', 5)
                     .arg(fix->gpsLonDir());
    } else {
        // A missing fix and one not marked "A" get the same words, so this part of the line is
        // present in both cases.
        parts << QStringLiteral("no GPS fix");
    }
    if (!_mode.isEmpty())
        parts << _mode;
    return parts.join(QStringLiteral("  "));
}

QString CompositeOverlayText::commands(double from, double to) const
{
    QString out;
    const qint64 first = qint64(std::floor(from));
    const qint64 last = qint64(std::ceil(to));
    // From 2.5 to 4.2 this visits seconds 2, 3 and 4, timed 0-0.5, 0.5-1.5 and 1.5-2.5. The first
    // start is clamped to 0 because its second began before the span did.
    for (qint64 second = first; second < last; ++second) {
        const double start = std::max(0.0, double(second) - from);
        const double end = double(second + 1) - from;
        // reinit reads key=value options, and sendcmd reads its argument up to a blank or a ';'.
        const QString arg = QStringLiteral("text=") + escapeFilterToken(lineAt(double(second)), ":");
        // The second escape protects the whole argument from sendcmd, so the blanks inside the
        // line do not end it. compositeFilterGraph adds its own escapes for the levels outside
        // this one.
        out += QStringLiteral("%1-%2 drawtext reinit %3;")
                   .arg(start, 0, 'f', 3)
                   .arg(end, 0, 'f', 3)
                   .arg(escapeFilterToken(arg, " \f\t\n\r,;"));
    }
    return out;
}
