#include "TripGrouping.h"

#include <algorithm>
#include <cmath>

namespace {

QDateTime endOf(const TripRecording &recording)
{
    return recording.start.addMSecs(qint64(std::llround(recording.seconds * 1000)));
}

}  // namespace

QList<Trip> groupTrips(const QList<TripRecording> &recordings)
{
    QList<int> order;
    for (int i = 0; i < recordings.size(); ++i) {
        if (recordings[i].start.isValid() && recordings[i].seconds > 0)
            order.append(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return recordings[a].start < recordings[b].start; });

    QList<Trip> trips;
    QList<int> lateEvents;
    for (int index : std::as_const(order)) {
        const TripRecording &recording = recordings[index];
        // Several folders may each hold a chain at the same time (a camera that writes events
        // apart): the recording joins the chain of its own folder that ends where it starts.
        auto joined = std::find_if(trips.begin(), trips.end(), [&](const Trip &trip) {
            const TripRecording &last = recordings[trip.chain.last()];
            const double gap = endOf(last).msecsTo(recording.start) / 1000.0;
            return last.folder == recording.folder && std::abs(gap) <= kTripJoinSeconds;
        });
        if (joined != trips.end()) {
            joined->chain.append(index);
            joined->end = std::max(joined->end, endOf(recording));
        } else if (recording.isEvent) {
            lateEvents.append(index);
        } else {
            trips.append(Trip{recording.start, endOf(recording), {index}, {}});
        }
    }
    // Events are placed once every chain is whole, so one that starts before a drive's later
    // parts are seen still finds it.
    for (int index : std::as_const(lateEvents)) {
        const TripRecording &event = recordings[index];
        auto inside = std::find_if(trips.begin(), trips.end(), [&](const Trip &trip) {
            return trip.start <= event.start && event.start < trip.end;
        });
        if (inside != trips.end()) {
            inside->events.append(index);
            inside->end = std::max(inside->end, endOf(event));
        } else {
            trips.append(Trip{event.start, endOf(event), {index}, {}});
        }
    }
    std::stable_sort(trips.begin(), trips.end(), [](const Trip &a, const Trip &b) { return a.start < b.start; });
    return trips;
}
