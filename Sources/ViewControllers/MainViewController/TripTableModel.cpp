/*
 * Shows the same recordings grouped into trips, as a flat table whose trip rows open and close.
 * rebuild() takes the media list and the recordings' lengths, has groupTrips() form the trips,
 * adds damaged recordings to them and collects the rest in _alone; layRows() then turns that into
 * _rows and its reverse, _rowOfMedia. Recording rows pass data, checks and flags through to the
 * RecordingsTableModel, while trip rows are answered here. Changes come back by signal: a reset or
 * new facts lay everything out again, and changed cells are translated to the rows they have here.
 */
#include "TripTableModel.h"

#include "DataSize.h"
#include "MediaListService.h"
#include "RecordingsTableModel.h"

#include <QFileInfo>
#include <QFont>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

using Column = RecordingsTableModel::Column;

// Recording rows sit under their trip's row, set in by this much.
const QString kIndent = QStringLiteral("      ");

}  // namespace

TripTableModel::TripTableModel(RecordingsTableModel &recordings, const MediaListService &list,
                               std::function<double(const QString &)> lengthOf, QObject *parent)
    : QAbstractTableModel(parent)
    , _recordings(recordings)
    , _list(list)
    , _lengthOf(std::move(lengthOf))
{
    // Trips hold indexes into the media list, so a reset of the recordings makes every one of them
    // stale and all is rebuilt.
    connect(&_recordings, &QAbstractItemModel::modelReset, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    connect(&_recordings, &QAbstractItemModel::dataChanged, this, &TripTableModel::sourceDataChanged);
    // Lengths come in batches while the recordings' facts are read: the rows are laid out again
    // once per batch, not once per recording.
    connect(&_recordings, &RecordingsTableModel::factsArrived, this, [this] {
        // With lengths supplied by the caller the facts do not feed the grouping, and a rebuild
        // would reset the views for nothing.
        if (_lengthOf)
            return;
        // This pair of signals encloses the reset, so a listener can act before the rows go and
        // after they are back, and can tell regrouping from a reload of the list.
        emit aboutToRegroup();
        beginResetModel();
        rebuild();
        endResetModel();
        emit regrouped();
    });
    rebuild();
}

bool TripTableModel::lengthsPending() const
{
    return !_lengthOf && _recordings.factsPending();
}

// Recomputes trips, members, sizes and rows from the media list. It emits nothing itself: once
// views are attached, callers must wrap it in a model reset.
void TripTableModel::rebuild()
{
    const QVector<Media> &list = _list.mediaList();
    QList<TripRecording> recordings;
    recordings.reserve(list.size());
    for (int media = 0; media < list.size(); ++media) {
        const Media &m = list[media];
        const QString path = m.url().toLocalFile();
        double seconds = 0;
        if (_lengthOf) {
            auto known = _lengths.constFind(path);
            // _lengthOf is called once per path; later rebuilds take the length from _lengths.
            if (known == _lengths.cend())
                known = _lengths.insert(path, _lengthOf(path));
            // Stays 0 while the facts are not in; factsArrived() brings another rebuild when they
            // are.
            seconds = *known;
        } else if (const std::optional<RecordingFacts> facts = _recordings.facts(media)) {
            seconds = facts->seconds;
        }
        // Appended for every entry without exception, so that an index into recordings is also an
        // index into the media list; the code below relies on this. The folder is the path up to
        // its last slash: "/card/EVT/a.mp4" gives "/card/EVT".
        recordings.append({path, path.left(path.lastIndexOf(QLatin1Char('/'))), m.date(), seconds,
                           m.type() == MediaType::event, m.wallTime()});
    }
    _trips = groupTrips(recordings);

    _members = QVector<QList<int>>(_trips.size());
    _tripBytes = QVector<qint64>(_trips.size(), 0);
    QVector<bool> inTrip(list.size(), false);
    for (int t = 0; t < _trips.size(); ++t) {
        QList<int> members = _trips[t].chain + _trips[t].events;
        // List order, whether a recording belongs to the chain or to the events; the rows under
        // the trip appear in this order.
        std::sort(members.begin(), members.end());
        for (int media : std::as_const(members)) {
            inTrip[media] = true;
            // An unknown size is negative and counts as 0, or it would reduce the sum.
            _tripBytes[t] += std::max<qint64>(0, list[media].bytes());
        }
        _members[t] = members;
    }
    // Must run before _alone is gathered, since it marks further recordings as being in a trip.
    joinDamagedRecordings(recordings, inTrip);
    _alone.clear();
    for (int media = 0; media < list.size(); ++media) {
        if (!inTrip[media])
            _alone.append(media);
    }
    layRows();
}

void TripTableModel::joinDamagedRecordings(const QList<TripRecording> &recordings, QVector<bool> &inTrip)
{
    // A recording a power loss cut off has no length and joins no chain, yet it is part of the
    // drive it was cut from: it goes under that trip's row, into its size and its end.
    const QVector<Media> &list = _list.mediaList();
    for (int media = 0; media < list.size(); ++media) {
        const TripRecording &cut = recordings[media];
        // Without a start time there is nothing to place the recording by, so it stays alone.
        if (inTrip[media] || !cut.start.isValid())
            continue;
        // The damage the table has learnt; with lengths given by the caller the facts are not
        // read, and the file is looked at.
        const std::optional<RecordingFacts> facts = _recordings.facts(media);
        const bool damaged = facts ? facts->front.damaged() || facts->rear.damaged() : (_lengthOf && list[media].isDamaged());
        if (!damaged)
            continue;
        for (int t = 0; t < _trips.size(); ++t) {
            Trip &trip = _trips[t];
            // The recording must share the folder of the trip's chain, start no earlier than the
            // trip and start at most kTripJoinSeconds after its end. A start inside the trip gives
            // a negative distance and passes.
            if (trip.chain.isEmpty() || recordings[trip.chain.first()].folder != cut.folder || cut.start < trip.start
                || trip.end.msecsTo(cut.start) > qint64(kTripJoinSeconds * 1000))
                continue;
            qint64 chainBytes = 0;
            // Only the chain sets the pace, so events and damaged recordings already joined do not
            // distort the bytes per second.
            for (int part : std::as_const(trip.chain))
                chainBytes += std::max<qint64>(0, list[part].bytes());
            const qint64 bytes = std::max<qint64>(0, list[media].bytes());
            // How long it ran is not in the file: about as long as its bytes take at the drive's pace.
            const double seconds = chainBytes > 0 ? trip.seconds() * double(bytes) / double(chainBytes) : 0;
            // The end only ever moves later. The next damaged recording is measured against the
            // new end, so several in a row can join one after another.
            trip.end = std::max(trip.end, cut.start.addMSecs(qint64(seconds * 1000)));
            trip.events.append(media);
            QList<int> &members = _members[t];
            // Inserted at its sorted place, which keeps the members in list order without another
            // sort.
            members.insert(std::lower_bound(members.begin(), members.end(), media), media);
            _tripBytes[t] += bytes;
            inTrip[media] = true;
            // The first trip that fits takes the recording, so it is never listed or counted
            // twice.
            break;
        }
    }
}

// Builds _rows from the trips, their members and _alone. A lone recording is {-1, media}, a trip's
// own row {trip, -1} and a member {trip, media}; the other methods tell the kinds apart by these
// -1 values.
void TripTableModel::layRows()
{
    const QVector<Media> &list = _list.mediaList();
    _rows.clear();
    // Also resizes the table. Members of a closed trip keep the -1, which means they have no row.
    _rowOfMedia.fill(-1, list.size());
    // Trips and lone recordings by wall-clock time; the list keeps those without a date at its end.
    int alone = 0;
    // Continues where the previous call stopped, so _alone is walked once. With trips at 100 and
    // 200 and lone recordings at 50, 150 and undated, the order is 50, trip 100, 150, trip 200,
    // undated. A lone recording at exactly the trip's time comes after it.
    const auto placeAloneBefore = [&](qint64 wall) {
        while (alone < _alone.size()) {
            const qint64 date = list[_alone[alone]].wallTime();
            if (wall != kNoWallTime && (date == kNoWallTime || !(date < wall)))
                break;
            _rowOfMedia[_alone[alone]] = _rows.size();
            _rows.append({-1, _alone[alone]});
            ++alone;
        }
    };
    for (int t = 0; t < _trips.size(); ++t) {
        placeAloneBefore(_trips[t].wall);
        _rows.append({t, -1});
        if (!isExpanded(t))
            continue;
        for (int media : std::as_const(_members[t])) {
            _rowOfMedia[media] = _rows.size();
            _rows.append({t, media});
        }
    }
    // With kNoWallTime as the limit nothing stops the loop, so whatever is left goes to the end.
    placeAloneBefore(kNoWallTime);
}

int TripTableModel::mediaIndex(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows[row].media : -1;
}

int TripTableModel::rowOfMedia(int media) const
{
    return media >= 0 && media < _rowOfMedia.size() ? _rowOfMedia[media] : -1;
}

int TripTableModel::tripOfRow(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows[row].trip : -1;
}

bool TripTableModel::isExpanded(int trip) const
{
    // Closed trips are remembered by wall time because trip numbers can shift with a rebuild. A
    // trip not in _collapsed is open, which makes open the default.
    return trip >= 0 && trip < _trips.size() && !_collapsed.contains(_trips[trip].wall);
}

void TripTableModel::setExpanded(int trip, bool expanded)
{
    if (trip < 0 || trip >= _trips.size() || isExpanded(trip) == expanded)
        return;
    // The rows under the trip come and go; the rest keep their order.
    int tripRow = 0;
    // Finds the trip's own row: its members carry the same trip number but have a media index.
    while (tripRow < _rows.size() && !(_rows[tripRow].trip == trip && _rows[tripRow].media < 0))
        ++tripRow;
    const int count = _members[trip].size();
    if (expanded) {
        // The range has to be announced before layRows() changes _rows: a trip on row 4 with 3
        // members gains rows 5 to 7, and closing it removes the same ones.
        beginInsertRows(QModelIndex(), tripRow + 1, tripRow + count);
        _collapsed.remove(_trips[trip].wall);
        layRows();
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), tripRow + 1, tripRow + count);
        _collapsed.insert(_trips[trip].wall);
        layRows();
        endRemoveRows();
    }
    const QModelIndex cell = index(tripRow, int(Column::mode));
    // The trip's row itself stays, but its arrow has turned and must be painted again.
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

bool TripTableModel::toggleTripRow(int row)
{
    // A recording's row gives false and changes nothing, so the caller can tell that the row was
    // not a trip.
    if (row < 0 || row >= _rows.size() || _rows[row].media >= 0 || _rows[row].trip < 0)
        return false;
    setExpanded(_rows[row].trip, !isExpanded(_rows[row].trip));
    return true;
}

QString TripTableModel::lengthText(double seconds)
{
    // Rounded before it is split, so seconds never read 60: 3599.6 becomes 3600 and gives
    // "1:00:00", 75.4 gives "1:15". Negative lengths show as "0:00".
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    if (total >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}

int TripTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _rows.size();
}

int TripTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RecordingsTableModel::kColumnCount;
}

QVariant TripTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return QVariant();
    const Row &row = _rows[index.row()];
    if (role == TripRole)
        return row.media < 0;
    if (row.media < 0)
        return tripData(row.trip, index.column(), role);
    // Columns are the same in both models, so only the row is translated, from the place here to
    // the media index.
    const QVariant value = _recordings.data(_recordings.index(row.media, index.column()), role);
    if (row.trip >= 0 && role == Qt::DisplayRole && Column(index.column()) == Column::mode)
        return kIndent + value.toString();
    return value;
}

QVariant TripTableModel::tripData(int trip, int column, int role) const
{
    const Trip &t = _trips[trip];
    const QTime start = t.start.toLocalTime().time();
    const QTime end = t.end.toLocalTime().time();
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::TextAlignmentRole)
        return Column(column) == Column::mode ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role == Qt::ToolTipRole) {
        // %n takes the member count, joined damaged recordings included, and selects the plural
        // form.
        return tr("Trip from %1 to %2, %3 long: %n recording(s), double-click to open or close", nullptr,
                  _members[trip].size())
            .arg(start.toString(QStringLiteral("HH:mm:ss")), end.toString(QStringLiteral("HH:mm:ss")),
                 lengthText(t.seconds()));
    }
    // No check state is given for a trip, so its row has no check box.
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (Column(column)) {
    case Column::mode:
        return (isExpanded(trip) ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + tr("Trip %1").arg(lengthText(t.seconds()));
    case Column::date:
        return QLocale().toString(t.start.toLocalTime().date(), QLocale::ShortFormat);
    case Column::time:
        return start.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" – ") + end.toString(QStringLiteral("HH:mm:ss"));
    case Column::size:
        return displaySize(_tripBytes[trip]);
    case Column::selection:
        break;
    }
    return QVariant();
}

bool TripTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int media = index.isValid() ? mediaIndex(index.row()) : -1;
    if (media < 0)
        return false;
    // Nothing is emitted here: the recordings model's dataChanged returns through
    // sourceDataChanged() and repaints the row.
    return _recordings.setData(_recordings.index(media, index.column()), value, role);
}

QVariant TripTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return _recordings.headerData(section, orientation, role);
}

Qt::ItemFlags TripTableModel::flags(const QModelIndex &index) const
{
    // Forwarded so that the empty area accepts drops as it does in the recordings table.
    if (!index.isValid())
        return _recordings.flags(index);
    const int media = mediaIndex(index.row());
    if (media < 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return _recordings.flags(_recordings.index(media, index.column()));
}

QStringList TripTableModel::mimeTypes() const
{
    return _recordings.mimeTypes();
}

Qt::DropActions TripTableModel::supportedDropActions() const
{
    return _recordings.supportedDropActions();
}

bool TripTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &) const
{
    // Row and column count this model's rows and mean nothing to the recordings model, so the
    // position is passed as none.
    return _recordings.canDropMimeData(data, action, -1, -1, QModelIndex());
}

bool TripTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &)
{
    return _recordings.dropMimeData(data, action, -1, -1, QModelIndex());
}

void TripTableModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                       const QVector<int> &roles)
{
    // Neighbouring recordings can lie apart here, with trip rows between them, so each gets its
    // own signal; those under a closed trip have no row and are skipped.
    for (int media = topLeft.row(); media <= bottomRight.row(); ++media) {
        const int row = rowOfMedia(media);
        if (row >= 0)
            emit dataChanged(index(row, topLeft.column()), index(row, bottomRight.column()), roles);
    }
}
