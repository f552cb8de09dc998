#pragma once

#include "RecordingRepair.h"

#include <QFuture>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

class Media;

// A channel file that could not be repaired, and why.
struct RepairFailure {
    QString path;
    RecordingRepair::Cause cause = RecordingRepair::Cause::none;
    // The repair's own sentence, for the log.
    QString error;
};

// How repairing a recording went: the repaired front file (empty when the front was not
// repaired), every file written, and each channel that could not be repaired.
struct RepairOutcome {
    QString frontOutput;
    QStringList outputs;
    QVector<RepairFailure> failures;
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
