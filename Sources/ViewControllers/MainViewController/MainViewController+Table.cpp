#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "RecordingScan.h"
#include "RecordingsTableModel.h"
#include "StatusLine.h"
#include "TripTableModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QTableView>

#include <limits>

namespace {

// A file dialog that hands back folders as well as files: the stock one only ever gives one kind.
class OpenPanel : public QFileDialog
{
public:
    explicit OpenPanel(QWidget *parent)
        : QFileDialog(parent)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        setNameFilter(MainViewController::tr("Recordings (*.mp4)"));
        setAcceptMode(QFileDialog::AcceptOpen);
    }

    void accept() override
    {
        if (!selectedUrls().isEmpty())
            QDialog::accept();
    }
};

// The table's own keys once it has the focus (a click on it gives it): Enter plays the selected
// row, Home and End go to the first and last row. Page Up and Page Down are the table's own;
// Up and Down stay the window's previous and next recording wherever the focus is.
class TableKeys : public QObject
{
public:
    TableKeys(QTableView *table, std::function<void()> play)
        : QObject(table)
        , _table(table)
        , _play(std::move(play))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        const int rows = _table->model() ? _table->model()->rowCount() : 0;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _play();
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (rows > 0) {
                const int row = key->key() == Qt::Key_Home ? 0 : rows - 1;
                _table->selectionModel()->setCurrentIndex(_table->model()->index(row, 0),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                _table->scrollTo(_table->model()->index(row, 0));
            }
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QTableView *_table;
    std::function<void()> _play;
};

}

void MainViewController::setUpTable()
{
    ui->tableView->setFocusPolicy(Qt::ClickFocus);
    ui->tableView->installEventFilter(new TableKeys(ui->tableView, [this] { changeAndPlayWithSender(ui->tableView); }));
    QHeaderView *header = ui->tableView->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // No arrow until a column is chosen: the list starts in time order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &MainViewController::sortTable);
}

void MainViewController::sortTable(int column, Qt::SortOrder order)
{
    using Column = RecordingsTableModel::Column;
    // Grouped, trips keep time order; the arrow comes back with the flat table.
    if (_tripModel || column < 0) {
        _mediaList.setOrder({});
        return;
    }
    const bool down = order == Qt::DescendingOrder;
    MediaListService::Order before;
    switch (Column(column)) {
    case Column::mode:
        before = [](const Media &a, const Media &b) { return int(a.type().value_or(MediaType::all)) < int(b.type().value_or(MediaType::all)); };
        break;
    case Column::date:
    case Column::time:
        before = [](const Media &a, const Media &b) {
            const auto key = [](const Media &m) { return m.wallTime() == kNoWallTime ? std::numeric_limits<qint64>::max() : m.wallTime(); };
            return key(a) < key(b);
        };
        break;
    case Column::size:
        before = [](const Media &a, const Media &b) { return a.bytes() < b.bytes(); };
        break;
    case Column::selection: {
        const RecordingsTableModel *model = _tableModel;
        before = [model](const Media &a, const Media &b) {
            return model->isCheckedRecording(a.urlString()) && !model->isCheckedRecording(b.urlString());
        };
        break;
    }
    }
    if (down)
        before = [ascending = before](const Media &a, const Media &b) { return ascending(b, a); };
    _mediaList.setOrder(before);
}

MediaType MainViewController::listButtonMode(int position)
{
    static constexpr MediaType modes[] = {MediaType::always, MediaType::event, MediaType::parking,
                                          MediaType::parkingEvent, MediaType::manual};
    return position >= 0 && position < int(std::size(modes)) ? modes[position] : MediaType::all;
}

void MainViewController::didChangeList()
{
    // A reload keeps the selected recording selected, wherever its row goes, as long as the list
    // still has it.
    const QString selected = _tableModel->recordingKey(selectedMedia());
    _tableModel->reload();
    const int media = selected.isEmpty() ? -1 : _tableModel->rowOfRecording(selected);
    const int row = media >= 0 ? (_tripModel ? _tripModel->rowOfMedia(media) : media) : -1;
    if (row >= 0)
        ui->tableView->selectionModel()->select(ui->tableView->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateSaveButton();
}

QList<int> MainViewController::checkedRows() const
{
    return _tableModel->checkedRows();
}

void MainViewController::onCheckBox()
{
    updateSaveButton();
}

void MainViewController::updateSaveButton()
{
    // A copy takes the checked rows the table shows; checks hidden by a mode stay for later but
    // are not copied, so they do not count here either.
    ui->saveButton->setEnabled(_tableModel->hasCheckedRows());
}

void MainViewController::onMediaType(QAbstractButton *sender)
{
    MediaType mode = MediaType::all;
    if (sender->isChecked()) {
        const QList<QAbstractButton *> buttons = listButtons();
        for (QAbstractButton *button : buttons)
            button->setChecked(false);
        sender->setChecked(true);
        mode = listButtonMode(buttons.indexOf(sender));
    }
    if (_mediaList.type() != mode)
        _mediaList.setType(mode);
}

void MainViewController::onOpenPanel()
{
    OpenPanel panel(this);
    panel.setWindowTitle(tr("Add Folders or Recordings"));
    if (panel.exec() != QDialog::Accepted)
        return;
    scanLocations(panel.selectedUrls());
}

void MainViewController::addLocations(const QList<QUrl> &locations)
{
    for (const QUrl &location : locations)
        _mediaList.add(location.toString(QUrl::FullyEncoded));
    sayWhereNothingIs(locations);
}

bool MainViewController::holdsRecordings(const QString &path)
{
    const QStringList recordings{QStringLiteral("*.mp4"), QStringLiteral("*.avi")};
    const QFileInfo info(path);
    if (!info.isDir())
        return QDir::match(recordings, info.fileName());
    QDirIterator walk(path, recordings, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    return walk.hasNext();
}

void MainViewController::sayWhereNothingIs(const QList<QUrl> &locations)
{
    // An empty list with no word is a puzzle: a folder, or a file, that adds nothing says so.
    for (const QUrl &location : locations) {
        const QString path = location.isLocalFile() ? location.toLocalFile() : location.toString();
        if (holdsRecordings(path))
            continue;
        const QString name = QDir::toNativeSeparators(path);
        if (QFileInfo(path).isDir())
            showStatus(tr("No recordings in %1").arg(name), name, StatusLine::kProblemMs);
        else if (QFileInfo::exists(path))
            showStatus(tr("%1 is not a recording").arg(name), name, StatusLine::kProblemMs);
        else
            showStatus(tr("%1 is not there").arg(name), name, StatusLine::kProblemMs);
    }
}

void MainViewController::scanLocations(const QList<QUrl> &locations)
{
    QStringList texts;
    for (const QUrl &location : locations)
        texts.append(location.toString(QUrl::FullyEncoded));
    if (!texts.isEmpty())
        _scan->scan(texts);
    sayWhereNothingIs(locations);
}

bool MainViewController::isListing() const
{
    return _scan->isScanning();
}

bool MainViewController::acceptDrop(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    QList<QUrl> files;
    for (const QUrl &url : data->urls()) {
        // Only file names are taken; a drop that carries anything else is refused whole.
        if (!url.isLocalFile())
            return false;
        files.append(QUrl::fromLocalFile(url.toLocalFile()));
    }
    scanLocations(files);
    return true;
}
