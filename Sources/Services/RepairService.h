#pragma once

#include <QFuture>
#include <QMetaType>
#include <QString>
#include <QStringList>

class Media;

// How repairing a recording went: the repaired front file (empty when the front was not
// repaired) and a line for each channel that could not be.
struct RepairOutcome {
    QString frontOutput;
    QStringList outputs;
    QStringList failures;
};
Q_DECLARE_METATYPE(RepairOutcome)

// Repairs the damaged channel files of a recording, each beside its original with the nearest
// earlier healthy recording of its channel as the reference (see RecordingRepair).
class RepairService
{
public:
    static RepairOutcome repair(const QString &frontPath, const QString &rearPath);
    // The same on the global thread pool; the paths are taken from the recording now.
    static QFuture<RepairOutcome> repairInBackground(const Media &media);
};
