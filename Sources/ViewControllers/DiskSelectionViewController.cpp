/*
 * Fills a drop-down with the names of the shared volumes when the dialog is built, and on
 * confirmation maps the selected row back to the URL at the same position and emits it.
 */
#include "DiskSelectionViewController.h"

#include "ui_DiskSelectionViewController.h"

#include <QFileInfo>

namespace {

QList<QUrl> &sharedUrls()
{
    static QList<QUrl> urls;
    return urls;
}

// The last path component, which for a mount point is the volume's name.
QString volumeName(const QUrl &url)
{
    // The trailing slash goes first, since fileName() of "/media/user/CARD/" would be empty. The
    // root "/" still has no name and is shown as its path.
    const QString name = QFileInfo(url.adjusted(QUrl::StripTrailingSlash).path()).fileName();
    return name.isEmpty() ? url.toDisplayString(QUrl::PreferLocalFile) : name;
}

}

DiskSelectionViewController::DiskSelectionViewController(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DiskSelectionViewController>())
{
    ui->setupUi(this);
    viewDidLoad();
}

// Defined where Ui::DiskSelectionViewController is complete, as the unique_ptr needs to delete it.
DiskSelectionViewController::~DiskSelectionViewController() = default;

QList<QUrl> DiskSelectionViewController::urls()
{
    return sharedUrls();
}

void DiskSelectionViewController::setUrls(const QList<QUrl> &urls)
{
    sharedUrls() = urls;
}

void DiskSelectionViewController::viewDidLoad()
{
    ui->popUpButton->clear();
    for (const QUrl &url : sharedUrls())
        ui->popUpButton->addItem(volumeName(url));
}

void DiskSelectionViewController::onSelect()
{
    // The shared list may have shrunk since the dialog was filled.
    const int index = ui->popUpButton->currentIndex();
    const QList<QUrl> &urls = sharedUrls();
    if (index >= 0 && index < urls.size())
        emit volumeSelected(urls.at(index).toString(QUrl::FullyEncoded));
    accept();
}

void DiskSelectionViewController::onCancel()
{
    reject();
}
