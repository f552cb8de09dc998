#pragma once

#include "RecFileNameTime.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One recording as trips see it: where it sits, when it starts, how long it runs.
struct TripRecording {
    QString path;    // the front (or only) channel file
    QString folder;  // the folder it sits in
    QDateTime start;
    double seconds = 0;
    bool isEvent = false;  // an event recording, which may sit in a folder of its own
    // The name's wall-clock time (recFileWallTime), which orders recordings; without one, the
    // start's own wall-clock reading does.
    qint64 wall = kNoWallTime;
};

// A drive: recordings that each start where the one before ended, and the event recordings
// that fall inside it.
struct Trip {
    QDateTime start;
    QDateTime end;
    qint64 wall = kNoWallTime;  // the wall-clock time of its first recording: orders trips
    double seconds() const { return start.msecsTo(end) / 1000.0; }
    // Indexes into the list given to groupTrips, in start order: the chain plays one after the
    // other; events inside the drive but outside the chain are listed apart.
    QList<int> chain;
    QList<int> events;
};

// A recording joins the chain of the one before when both sit in the same folder and it starts
// within kTripJoinSeconds of where that one ended (cameras close one file and open the next in
// the same second, give or take their clock). An event recording that does not join a chain but
// starts inside a drive belongs to that drive. Recordings without a start time or a length form
// no trip. Recordings are taken, and trips come, in the order of their wall-clock times (a camera's
// names keep their order through summer time's changes); joins go by real time. Each start is converted to UTC once: the grouping takes one
// sort and one pass, so a card of thousands of recordings groups in a blink.
constexpr double kTripJoinSeconds = 2.0;
QList<Trip> groupTrips(const QList<TripRecording> &recordings);
