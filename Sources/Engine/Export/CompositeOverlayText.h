#pragma once

#include "UserData.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The overlay's line for each second of one recording: its date and time (the start time in its
// file name plus the second), the speed in the chosen unit, the position and the mode, read from
// the recording's own telemetry. Each export reads its own copy; nothing is shared.
class CompositeOverlayText
{
public:
    CompositeOverlayText(const QString &frontPath, double recordingSeconds, const QString &speedUnit);

    // The line shown at seconds into the recording.
    QString lineAt(double seconds) const;

    // sendcmd commands that set drawtext's text at each whole second of the recording between
    // from and to, timed from from (the graph's first picture is at 0).
    QString commands(double from, double to) const;

private:
    QString speedText(const UserData &fix) const;

    QDateTime _start;
    QString _mode;
    QList<UserDataPtr> _fixes;
    double _seconds = 0;
    QString _speedUnit;
};
