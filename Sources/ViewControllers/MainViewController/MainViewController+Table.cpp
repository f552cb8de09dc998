#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "RecordingsTableModel.h"
#include "StatusLine.h"
#include "TripTableModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>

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

}

MediaType MainViewController::listButtonMode(int position)
{
    static constexpr MediaType modes[] = {MediaType::always, MediaType::event, MediaType::parking,
                                          MediaType::parkingEvent, MediaType::manual};
    return position >= 0 && position < int(std::size(modes)) ? modes[position] : MediaType::all;
}

void MainViewController::didChangeList()
{
    // A reload keeps the selected row, as long as the list still has it.
    const int media = selectedMedia();
    _tableModel->reload();
    const int row = media >= 0 && media < _tableModel->rowCount() ? (_tripModel ? _tripModel->rowOfMedia(media) : media) : -1;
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
    ui->saveButton->setEnabled(!checkedRows().isEmpty());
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
    addLocations(panel.selectedUrls());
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

bool MainViewController::acceptDrop(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        // Only file names are taken; a drop that carries anything else is refused whole.
        if (!url.isLocalFile())
            return false;
        paths.append(url.toLocalFile());
    }
    QList<QUrl> locations;
    for (const QString &path : paths) {
        _mediaList.add(path);
        locations.append(QUrl::fromLocalFile(path));
    }
    sayWhereNothingIs(locations);
    return true;
}
