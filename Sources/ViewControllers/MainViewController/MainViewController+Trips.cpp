/*
 * Switches the recordings table between the flat list and rows grouped by trip, and translates
 * between table rows and recordings. A recording is named by its index in the media list, which
 * stays the same in both layouts while its row number does not. Whether a trip model exists is
 * itself the on/off state, so the lookups choose their path by that pointer. While a trip plays,
 * the same index moves the selection along with playback.
 */
#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "RecordingsTableModel.h"
#include "TripTableModel.h"

#include <QHeaderView>

void MainViewController::setUpTrips()
{
    connect(ui->groupByTripCheckBox, &QAbstractButton::toggled, this, &MainViewController::setGroupedByTrip);
}

void MainViewController::setGroupedByTrip(bool on)
{
    if (on == (_tripModel != nullptr))
        return;
    if (ui->groupByTripCheckBox->isChecked() != on)
        ui->groupByTripCheckBox->setChecked(on);
    // Trips go in time order: a column's order ends with grouping and is not offered during it.
    QHeaderView *header = ui->tableView->horizontalHeader();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(!on);
    header->setSectionsClickable(!on);
    // Read before the model changes: setModel gives the view a new, empty selection, and the row
    // found here has a meaning only under the model it came from.
    const int selected = selectedMedia();
    if (on) {
        _tripModel = new TripTableModel(*_tableModel, _mediaList, {}, this);
        ui->tableView->setModel(_tripModel);
        // The lengths come in after a moment and the rows are laid out again: the selection
        // stays on its recording.
        connect(_tripModel, &TripTableModel::aboutToRegroup, this, [this] { _selectedBeforeRegroup = selectedMedia(); });
        connect(_tripModel, &TripTableModel::regrouped, this, [this] {
            if (_selectedBeforeRegroup >= 0)
                selectMedia(_selectedBeforeRegroup);
        });
    } else {
        // The view lets go of the trip model before it is deleted. With the pointer null, rows
        // count as list indexes again.
        ui->tableView->setModel(_tableModel);
        delete _tripModel;
        _tripModel = nullptr;
    }
    // A new model gives the header new sections, which take the layout afresh.
    header->setSectionResizeMode(QHeaderView::Stretch);
    // Comes after the call for the whole header, which would otherwise set this column back to
    // stretching.
    header->setSectionResizeMode(int(RecordingsTableModel::Column::selection), QHeaderView::ResizeToContents);
    if (selected >= 0)
        selectMedia(selected);
}

int MainViewController::mediaOfRow(int row) const
{
    if (_tripModel)
        return _tripModel->mediaIndex(row);
    // In the flat table the row is the index: with 5 recordings, row 4 gives 4 and row 5 gives -1.
    return row >= 0 && row < _mediaList.mediaList().size() ? row : -1;
}

int MainViewController::selectedMedia() const
{
    const QItemSelectionModel *selection = ui->tableView->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : mediaOfRow(rows.first().row());
}

void MainViewController::selectMedia(int media)
{
    int row = media;
    if (_tripModel) {
        row = _tripModel->rowOfMedia(media);
        if (row < 0) {
            // Collapsed: its trip opens to show it.
            for (int trip = 0; trip < _tripModel->tripCount() && row < 0; ++trip) {
                const Trip &t = _tripModel->trip(trip);
                if (t.chain.contains(media) || t.events.contains(media)) {
                    // Opening a trip adds rows, so the row is looked up again; once it is found
                    // the loop ends.
                    _tripModel->setExpanded(trip, true);
                    row = _tripModel->rowOfMedia(media);
                }
            }
        }
    }
    // A recording without a row leaves the selection as it was.
    if (row < 0 || row >= ui->tableView->model()->rowCount())
        return;
    ui->tableView->selectionModel()->setCurrentIndex(ui->tableView->model()->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<int> MainViewController::tripChainOf(int media) const
{
    if (!_tripModel || media < 0)
        return {};
    for (int trip = 0; trip < _tripModel->tripCount(); ++trip) {
        const QList<int> &chain = _tripModel->trip(trip).chain;
        // The whole chain comes back, wherever media stands in it: for 3, 4, 5, asking for 4 gives
        // all three. A chain of one counts as no trip.
        if (chain.contains(media))
            return chain.size() > 1 ? chain : QList<int>();
    }
    return {};
}

void MainViewController::followPlayingRecording()
{
    // Looked into only when playback goes over to another recording of the trip.
    const int part = playbackService().getplaybackManager()->currentPart();
    if (_playingTrip.isEmpty() || part == _followedPart)
        return;
    // Noted before the checks below, so a part that matches nothing is not searched for again on
    // each call.
    _followedPart = part;
    const RecFileUnitPtr playing = playbackService().playingFileUnit();
    if (!playing || PlaybackService::unitHasUrl(*playing, _requestedUrl))
        return;
    const QVector<Media> &list = _mediaList.mediaList();
    for (const int media : qAsConst(_playingTrip)) {
        if (media < list.size() && PlaybackService::unitHasUrl(*playing, list.at(media).url())) {
            _requestedUrl = list.at(media).url();
            showPlayingName();
            selectMedia(media);
            return;
        }
    }
}
