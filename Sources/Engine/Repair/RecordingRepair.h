#pragma once

#include "MP4Damage.h"

#include <QString>

// What a repair found and wrote.
struct RepairReport {
    QString output;
    QString reference;
    MP4Damage damage;
    qint64 videoSamples = 0;
    qint64 keyFrames = 0;
    qint64 audioSamples = 0;
    double videoSeconds = 0;
    double audioSeconds = 0;
    // Whether the reference has sound, so that none recovered means lost rather than absent.
    bool withSound = false;
    qint64 mediaBytes = 0;
    qint64 recoveredBytes = 0;
    qint64 skippedBytes = 0;
    int resyncs = 0;
};

// Builds a playable MP4 beside a recording whose index was lost (or cut short) from what its
// media data still holds, with a healthy recording of the same camera and channel as the
// reference. The original is never changed; the new file appears whole or not at all, and never
// in place of an existing file.
class RecordingRepair
{
public:
    enum class Result {
        repaired,
        // The file holds nothing that could be recovered; nothing was written.
        nothingRecovered,
        failed,
    };
    // Why a repair did not succeed, for those who must say it in their own words.
    enum class Cause {
        none,
        // The file could not be read to its end: the card may have been removed.
        unreadable,
        // The file holds nothing to recover: empty, not a recording, or no whole picture.
        nothingToRecover,
        noReference,
        // The reference cannot be read, or the file's pictures do not decode with its settings.
        badReference,
        outputExists,
        cannotWrite,
    };

    // The nearest earlier healthy recording of the same channel beside the file (or in a sibling
    // folder), else the nearest later one; empty when there is none.
    static QString findReference(const QString &brokenPath);
    // NAME_F_mode.mp4 -> NAME_F_mode_repaired.mp4, beside it.
    static QString defaultOutputPath(const QString &brokenPath);

    // reference and output may be empty: then findReference and defaultOutputPath choose.
    Result repair(const QString &brokenPath, const QString &referencePath = {}, const QString &outputPath = {});

    const RepairReport &report() const { return _report; }
    // Why the repair failed or recovered nothing, as one sentence.
    QString error() const { return _error; }
    Cause cause() const { return _cause; }

private:
    Result fail(Result result, Cause cause, const QString &message);
    Result keepCompleteFragments(const QString &brokenPath);
    Result rebuildIndex(const QString &brokenPath, const QString &referencePath);

    RepairReport _report;
    QString _error;
    Cause _cause = Cause::none;
    QString _brokenPath;
};
