#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "ArchiveViewController.h"
#include "PlaybackService.h"

#include <QAbstractButton>
#include <QFileInfo>

ArchiveViewController *MainViewController::archiveViewController() const
{
    return _archiveViewController;
}

void MainViewController::onArchive()
{
    if (!_archiveViewController) {
        _archiveViewController = new ArchiveViewController(this);
        _archiveViewController->setAttribute(Qt::WA_DeleteOnClose);
        _archiveViewController->setCard(_cameraCard);
        connect(_archiveViewController, &ArchiveViewController::momentChosen, this, &MainViewController::playMoment);
        // Scanned in the background as a card is: a month of drives is many files.
        connect(_archiveViewController, &ArchiveViewController::listFolders, this, &MainViewController::scanLocations);
        _archiveViewController->find();
    }
    _archiveViewController->show();
    _archiveViewController->raise();
    _archiveViewController->activateWindow();
}

void MainViewController::cameraCardChanged(const QString &card)
{
    _cameraCard = card;
    if (_archiveViewController)
        _archiveViewController->setCard(card);
}

void MainViewController::playMoment(const QString &path, double offset)
{
    const QUrl url = QUrl::fromLocalFile(path);
    const auto row = [&] {
        const QVector<Media> &list = _mediaList.mediaList();
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].url() == url)
                return i;
        }
        return -1;
    };
    // The recording's day joins the list, so its trip plays on around it.
    if (row() < 0)
        addLocations({QUrl::fromLocalFile(QFileInfo(path).absolutePath())});
    // A moment of a mode the list hides plays all the same: the list shows every mode again, so
    // the recording has its row and its trip around it.
    if (row() < 0 && _mediaList.type() != MediaType::all) {
        for (QAbstractButton *button : listButtons())
            button->setChecked(false);
        _mediaList.setType(MediaType::all);
    }
    const int found = row();
    if (found < 0) {
        ui->statusLabel->setText(tr("Cannot play %1").arg(url.fileName()));
        ui->statusLabel->setToolTip(ui->statusLabel->text());
        return;
    }
    _pendingMoment = std::make_pair(url, offset);
    activateIndicatorWithIsOn(true);
    openMedia(_mediaList.mediaList().at(found));
}

void MainViewController::goToPendingMoment(const QUrl &opened)
{
    if (!_pendingMoment || _pendingMoment->first != opened)
        return;
    PlaybackService &service = playbackService();
    const double start = service.startOfRecording(opened).value_or(0);
    service.setPosition(start + _pendingMoment->second);
    _pendingMoment.reset();
}
