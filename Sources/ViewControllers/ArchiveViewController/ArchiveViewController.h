#pragma once

#include "ArchiveImport.h"
#include "ArchiveIndex.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <memory>

class QQuickItem;
class QQuickView;
class QStandardItemModel;

namespace Ui {
class ArchiveViewController;
}

// The Archive window: the routes of the chosen dates on a map (thinned out, coloured by speed),
// their events, and a list of the moments a find gave; a click on the map finds what passed
// there, "Find in view" what passed inside the map's box, Shift and a drag on the map what
// passed inside the box drawn (shown until the next find), and a click on a moment plays it
// (momentChosen). "Show in the list" hands the day folders of the chosen dates to the main
// window's list (listFolders), as a card's. Import files a card into the archive off the main thread with progress, time
// left and Cancel. Finds and routes run off the main thread too, each with an index of its own.
class ArchiveViewController : public QWidget
{
    Q_OBJECT

public:
    explicit ArchiveViewController(QWidget *parent = nullptr);
    ~ArchiveViewController() override;

    QString archiveFolder() const { return _root; }
    void setArchiveFolder(const QString &folder);
    // The camera card found last; empty when none is in. Import takes it without asking.
    void setCard(const QString &card);
    QString card() const { return _card; }

    void setDates(const QDate &from, const QDate &to);
    // Imports a card (a folder) into the archive in the background.
    void importCard(const QString &card);
    bool isImporting() const { return _importing; }
    void cancelImport();

    // Finds with the window's dates and event kind and the place given, if any.
    void find(const std::optional<ArchiveQuery::Near> &near = std::nullopt,
              const std::optional<ArchiveQuery::Box> &box = std::nullopt);
    const QVector<ArchiveMoment> &moments() const { return _moments; }
    // Plays the moment of this row of the list (momentChosen).
    void chooseMoment(int row);
    QQuickItem *mapItem() const;
    // The archive's day folders of the chosen dates that are there, oldest first.
    QList<QUrl> dayFolders() const;

signals:
    // The main window should list the recordings of these folders.
    void listFolders(const QList<QUrl> &folders);
    // Playback should open this recording (an absolute path) at offset seconds.
    void momentChosen(const QString &path, double offset);
    void importFinished(const ArchiveImportResult &result);
    // A find's moments and the routes of the dates are in the window.
    void shown();

private slots:
    void onImport();
    void onFind();
    void onFindInView();
    void onShowInList();
    void onChooseFolder();
    void mapClicked(qreal latitude, qreal longitude);
    void mapBoxDrawn(qreal south, qreal west, qreal north, qreal east);

private:
    void showProgress(const ArchiveImportProgress &progress);
    void finishImport(const ArchiveImportResult &result);
    ArchiveQuery query() const;
    void run(const ArchiveQuery &query);
    void showFound(const QVector<ArchiveMoment> &moments, const QVector<ArchiveRoute> &routes, uint64_t request, bool fit);
    void updateTexts();

    std::unique_ptr<Ui::ArchiveViewController> ui;
    // The map draws in a native window of its own (held in ui->mapView by its container, which
    // owns it), so a change of the window's widgets, the import's progress among them, is not
    // composed again with OpenGL together with the map.
    QQuickView *_map = nullptr;
    QStandardItemModel *_model;
    QString _root;
    QString _card;
    QVector<ArchiveMoment> _moments;
    bool _importing = false;
    // The user (or setDates) picked the dates; the window no longer moves them to the latest drive.
    bool _datesChosen = false;
    std::shared_ptr<std::atomic<bool>> _cancel;
    uint64_t _requests = 0;
};
