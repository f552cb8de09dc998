#pragma once

#include <QDialog>
#include <QList>
#include <QUrl>

#include <memory>

namespace Ui {
class DiskSelectionViewController;
}

// Offers the volumes in `urls` and hands the one the user confirms to whoever listens to
// volumeSelected. The main window sets `urls`, connects volumeSelected to its media list's `add`
// and opens the dialog as a sheet:
//
//     DiskSelectionViewController::setUrls({QUrl::fromLocalFile(cardPath)});
//     auto *sheet = new DiskSelectionViewController(this);
//     sheet->setAttribute(Qt::WA_DeleteOnClose);
//     connect(sheet, &DiskSelectionViewController::volumeSelected,
//             this, [this](const QString &url) { mediaList->add(url); });
//     sheet->open();
class DiskSelectionViewController : public QDialog
{
    Q_OBJECT

public:
    explicit DiskSelectionViewController(QWidget *parent = nullptr);
    ~DiskSelectionViewController() override;

    // Shared by every instance: the list the next dialog offers; it outlives the dialogs.
    static QList<QUrl> urls();
    static void setUrls(const QList<QUrl> &urls);

public slots:
    void onSelect();
    void onCancel();

signals:
    // The chosen volume as absolute URL text, for example "file:///media/user/CARD/".
    void volumeSelected(const QString &url);

private:
    void viewDidLoad();

    std::unique_ptr<Ui::DiskSelectionViewController> ui;
};
