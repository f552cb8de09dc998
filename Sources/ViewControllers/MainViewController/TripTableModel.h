#pragma once

#include "TripGrouping.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QVector>

#include <functional>

class MediaListService;
class RecordingsTableModel;

// The recordings table grouped by trip: a bold row per trip (its start, end, length and the
// total size of its recordings) with its recordings indented under it, in the columns of
// RecordingsTableModel. Trips come from groupTrips; a recording that belongs to none (no date or
// no length) stands on its own row. The recording rows are the recordings model's own cells,
// check boxes included, so a check made here is the same check when grouping is off. A trip row
// is expanded or collapsed with setExpanded; trips stay as the user left them across reloads.
class TripTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // data with this role: whether the row is a trip's row.
    static constexpr int TripRole = Qt::UserRole + 2;

    // Neither is owned; both must outlive the model. lengthOf gives a recording file's length
    // in seconds; each file is asked once. Without one, the lengths are the recordings model's
    // facts, read off the window's thread: a recording whose length is not in yet stands alone,
    // and the rows are laid out again as each batch of facts comes in (lengthsPending says
    // whether any is still being read).
    TripTableModel(RecordingsTableModel &recordings, const MediaListService &list,
                   std::function<double(const QString &path)> lengthOf = {}, QObject *parent = nullptr);

    // The recording shown on row (its index in the list), or -1 for a trip's row.
    int mediaIndex(int row) const;
    // The row that shows the recording at index in the list; -1 while its trip is collapsed.
    int rowOfMedia(int media) const;
    // The trip a row belongs to (its own row or one of its recordings), or -1.
    int tripOfRow(int row) const;
    int tripCount() const { return _trips.size(); }
    const Trip &trip(int index) const { return _trips[index]; }
    bool isExpanded(int trip) const;
    void setExpanded(int trip, bool expanded);
    // Opens or closes the trip of a trip's row; false for any other row.
    bool toggleTripRow(int row);

    bool lengthsPending() const;

    // "1:02:03" or "12:03": a trip's length.
    static QString lengthText(double seconds);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Drops are the recordings model's to decide, wherever they land.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // Around the reset that lays the rows out again once lengths read in the background are in.
    void aboutToRegroup();
    void regrouped();

private:
    struct Row {
        int trip = -1;   // -1 for a recording that belongs to no trip
        int media = -1;  // -1 for the trip's own row
    };

    void rebuild();
    // Damaged recordings that a drive's end leads to join its trip; inTrip marks them.
    void joinDamagedRecordings(const QList<TripRecording> &recordings, QVector<bool> &inTrip);
    void layRows();
    QVariant tripData(int trip, int column, int role) const;
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);

    RecordingsTableModel &_recordings;
    const MediaListService &_list;
    std::function<double(const QString &)> _lengthOf;
    QHash<QString, double> _lengths;
    QList<Trip> _trips;
    // Each trip's recordings, by index in the list, in list order.
    QVector<QList<int>> _members;
    QVector<qint64> _tripBytes;
    QList<int> _alone;
    QVector<Row> _rows;
    QVector<int> _rowOfMedia;
    // Collapsed trips by the wall-clock time they start at, which a reload does not change.
    QSet<qint64> _collapsed;
};
