/*
 * Inspects the channel files of a recording one after the other and repairs those that are
 * damaged, sorting the results into outputs and failures. A failure in one channel does not keep
 * the other from being tried. repair works on the calling thread, and repairInBackground runs the
 * same code in a pool thread.
 */
#include "RepairService.h"

#include "Media.h"
#include "RecordingRepair.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent>

Q_LOGGING_CATEGORY(lcRepairService, "tandem.repair.service")

RepairOutcome RepairService::repair(const QString &frontPath, const QString &rearPath)
{
    RepairOutcome outcome;
    for (const QString &path : {frontPath, rearPath}) {
        if (path.isEmpty())
            continue;
        if (!QFileInfo::exists(path)) {
            // Gone since it was offered for repair: the card was removed, or the file deleted.
            outcome.failures.append({path, RecordingRepair::Cause::unreadable, QStringLiteral("the file is gone")});
            qCInfo(lcRepairService) << "cannot repair" << path << ": the file is gone";
            continue;
        }
        // A healthy file appears in neither outputs nor failures, so an outcome with both empty
        // means there was nothing to repair.
        if (!MP4Damage::inspect(path).damaged())
            continue;
        RecordingRepair repair;
        const QString output = RecordingRepair::defaultOutputPath(path);
        // A repair made earlier is used again rather than refused.
        if (QFileInfo::exists(output) && !MP4Damage::inspect(output).damaged()) {
            outcome.outputs.append(output);
        } else if (repair.repair(path) == RecordingRepair::Result::repaired) {
            outcome.outputs.append(output);
            qCInfo(lcRepairService) << "repaired" << path << "into" << output << "recovering"
                                    << repair.report().videoSeconds << "s of video and"
                                    << repair.report().audioSeconds << "s of sound";
        } else {
            outcome.failures.append({path, repair.cause(), repair.error()});
            qCInfo(lcRepairService) << "cannot repair" << path << ":" << repair.error();
            continue;
        }
        // Reached for a reused repair as well as a new one; the failure branch has already moved
        // on.
        if (path == frontPath)
            outcome.frontOutput = output;
    }
    return outcome;
}

QFuture<RepairOutcome> RepairService::repairInBackground(const Media &media)
{
    // Copied into strings here, so the task does not touch media after this call returns.
    const QString front = media.url().toLocalFile();
    const QString rear = media.rearPath();
    return QtConcurrent::run([front, rear] { return repair(front, rear); });
}
