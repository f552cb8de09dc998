/*
 * Searches an archive of recordings by date, event and place, shows the hits in a table and on a
 * QML map, and imports cards into the archive. A search runs through find, run and showFound: the
 * fields become a query, a background task asks the index, and the results are posted back to the
 * main thread. An import goes through importCard, showProgress and finishImport, which then
 * searches again. Background tasks reach the window through a QPointer tested on the main thread,
 * and _requests keeps an overtaken search from showing its results.
 */
#include "ArchiveViewController.h"

#include "ui_ArchiveViewController.h"

#include "AppDelegate.h"
#include "ArchiveFolder.h"
#include "ArchiveSync.h"
#include "BackgroundWork.h"
#include "MapTiles.h"
#include "MapViewController.h"
#include "ResourceLoader.h"
#include "SpeedProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QVariant>

#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcArchive, "tandem.archive")

constexpr double kKnotsPerKmh = 1 / 1.852;
// The map shows at most one point of a route every this many seconds.
constexpr double kRouteStepSeconds = 5;
// Speeds are drawn in bands this wide, so a route is a few lines rather than one per stretch.
constexpr double kSpeedBandKmh = 10;
// A click on the map finds what passed within this many of its pixels.
constexpr double kClickPixels = 12;
// Progress reaches the window at most this often.
constexpr qint64 kProgressMs = 100;

QString eventColour(const QString &event)
{
    if (event == QLatin1String("jolt"))
        return QStringLiteral("#e07b00");
    if (event == QLatin1String("braking"))
        return QStringLiteral("#8a2fd6");
    if (event == QLatin1String("event"))
        return QStringLiteral("#d62f2f");
    return QStringLiteral("#2f6fd6");
}

// Rounds to the nearest band before colouring: 47 km/h counts as 50. The result goes back to knots
// because speedColourName expects them.
QString bandColour(double kmh)
{
    return speedColourName(std::round(kmh / kSpeedBandKmh) * kSpeedBandKmh * kKnotsPerKmh);
}

// Each route as lines of one speed band: [colour, latitude, longitude, ...].
QVariantList routeLines(const QVector<ArchiveRoute> &routes)
{
    QVariantList lines;
    for (const ArchiveRoute &route : routes) {
        QVariantList line;
        QString colour;
        // Starts at the second fix, since a stretch needs two; a route with fewer fixes draws
        // nothing.
        for (int i = 1; i < route.fixes.size(); ++i) {
            const ArchiveFix &a = route.fixes[i - 1];
            const ArchiveFix &b = route.fixes[i];
            const QString c = bandColour((a.speedKmh + b.speedKmh) / 2);
            // A new band starts its line at a, where the line before ended, so the route shows no
            // gap where its colour changes.
            if (c != colour) {
                // The line is still empty before the first stretch and is skipped then. Wrapping
                // it in a QVariant adds it as one entry; a bare list would be added element by
                // element, and the ends of the lines would be lost.
                if (line.size() > 3)
                    lines.append(QVariant(line));
                line = {c, a.latitude, a.longitude};
                colour = c;
            }
            line << b.latitude << b.longitude;
        }
        // A change of colour stores the line before it, so the last line of each route has to be
        // stored here.
        if (line.size() > 3)
            lines.append(QVariant(line));
    }
    return lines;
}

}  // namespace

ArchiveViewController::ArchiveViewController(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::ArchiveViewController>())
    , _model(new QStandardItemModel(this))
{
    loadResources();
    // Needed for importFinished to carry its result through a queued connection.
    qRegisterMetaType<ArchiveImportResult>();
    ui->setupUi(this);
    ui->importProgress->hide();
    ui->cancelButton->hide();

    // Made without a parent because createWindowContainer takes ownership of the window, which
    // then goes away with its container.
    _map = new QQuickView;
    QWidget *mapContainer = QWidget::createWindowContainer(_map, ui->mapView);
    auto *mapLayout = new QVBoxLayout(ui->mapView);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->addWidget(mapContainer);
    // The container asks for no size of its own: the map takes three fifths of the width to start.
    ui->splitter->setSizes({3000, 2000});
    // The context has to be filled before setSource, which loads the QML and evaluates its
    // bindings.
    setMapContext(_map->rootContext());
    _map->setResizeMode(QQuickView::SizeRootObjectToView);
    _map->setSource(QUrl(QStringLiteral("qrc:/qml/ArchiveMap.qml")));
    // A map that fails to load is logged and the window carries on without it: mapItem is then
    // null, which is why its callers test it.
    if (_map->status() != QQuickView::Ready) {
        for (const QQmlError &error : _map->errors())
            qCWarning(lcArchive).noquote() << "archive map:" << error.toString();
    }
    if (QQuickItem *map = mapItem()) {
        // Signals declared in QML have no C++ member to point to, so these connections go by text.
        // The signatures must match the QML exactly; a mismatch shows up as a warning at run time,
        // not as a compile error.
        connect(map, SIGNAL(clicked(qreal, qreal)), this, SLOT(mapClicked(qreal, qreal)));
        connect(map, SIGNAL(boxDrawn(qreal, qreal, qreal, qreal)), this, SLOT(mapBoxDrawn(qreal, qreal, qreal, qreal)));
    }
    // Offline the map is blank: it says why, as the map window does.
    auto *tiles = new TileServerCheck(this);
    connect(tiles, &TileServerCheck::noticeChanged, this, [this](const QString &notice) {
        if (QQuickItem *map = mapItem())
            map->setProperty("notice", notice);
    });
    tiles->start();

    _model->setHorizontalHeaderLabels({tr("Time"), tr("Event"), tr("Speed"), tr("Recording")});
    ui->resultsView->setModel(_model);
    ui->resultsView->verticalHeader()->hide();
    ui->resultsView->horizontalHeader()->setStretchLastSection(true);
    connect(ui->resultsView, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { chooseMoment(index.row()); });

    connect(ui->findButton, &QPushButton::clicked, this, &ArchiveViewController::onFind);
    connect(ui->findInViewButton, &QPushButton::clicked, this, &ArchiveViewController::onFindInView);
    connect(ui->showInListButton, &QPushButton::clicked, this, &ArchiveViewController::onShowInList);
    connect(ui->importButton, &QPushButton::clicked, this, &ArchiveViewController::onImport);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ArchiveViewController::cancelImport);
    connect(ui->chooseFolderButton, &QPushButton::clicked, this, &ArchiveViewController::onChooseFolder);

    const QDate today = QDate::currentDate();
    // Both dates are set before dateChanged is connected, so this default month does not count as
    // chosen and the first search may still move it to the latest drive.
    ui->toEdit->setDate(today);
    ui->fromEdit->setDate(today.addDays(-30));
    connect(ui->fromEdit, &QDateEdit::dateChanged, this, [this] { _datesChosen = true; });
    connect(ui->toEdit, &QDateEdit::dateChanged, this, [this] { _datesChosen = true; });
    setArchiveFolder(archive::defaultFolder());
}

ArchiveViewController::~ArchiveViewController()
{
    // An import going on stops at its next piece, leaving nothing partial.
    if (_cancel)
        _cancel->store(true);
}

QQuickItem *ArchiveViewController::mapItem() const
{
    return _map->rootObject();
}

// Changes the folder and its label without searching; onChooseFolder calls onFind afterwards to
// refresh the results.
void ArchiveViewController::setArchiveFolder(const QString &folder)
{
    _root = folder;
    ui->folderLabel->setText(QDir::toNativeSeparators(folder));
    ui->folderLabel->setToolTip(tr("The archive folder"));
}

void ArchiveViewController::setCard(const QString &card)
{
    _card = card;
    updateTexts();
}

void ArchiveViewController::updateTexts()
{
    ui->importButton->setToolTip(_card.isEmpty() ? tr("Choose a card or folder to import into the archive")
                                                 : tr("Import %1 into the archive").arg(QDir::toNativeSeparators(_card)));
}

void ArchiveViewController::setDates(const QDate &from, const QDate &to)
{
    // Set by hand because setDate emits no dateChanged when the date is the one already shown, and
    // the dates count as chosen even then.
    _datesChosen = true;
    ui->fromEdit->setDate(from);
    ui->toEdit->setDate(to);
}

void ArchiveViewController::onChooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose the archive folder"), _root);
    if (folder.isEmpty())
        return;
    archive::setDefaultFolder(folder);
    setArchiveFolder(folder);
    onFind();
}

void ArchiveViewController::onImport()
{
    QString card = _card;
    // The card may have been removed since setCard, so a folder that is gone leads to the dialog
    // just as an empty one does.
    if (card.isEmpty() || !QFileInfo(card).isDir())
        card = QFileDialog::getExistingDirectory(this, tr("Choose a card or folder to import"));
    if (!card.isEmpty())
        importCard(card);
}

void ArchiveViewController::importCard(const QString &card)
{
    // One import at a time: further calls are ignored until finishImport clears _importing on the
    // main thread.
    if (_importing)
        return;
    _importing = true;
    // The task holds its own reference to this flag, so it can go on reading it after the window
    // is destroyed or finishImport has let go of it.
    _cancel = std::make_shared<std::atomic<bool>>(false);
    ui->importButton->setEnabled(false);
    ui->importProgress->setValue(0);
    ui->importProgress->show();
    ui->cancelButton->show();
    ui->statusLabel->setText(tr("Importing %1…").arg(QDir::toNativeSeparators(card)));

    QPointer<ArchiveViewController> self(this);
    // The task works on a copy, so choosing another archive folder during an import does not
    // redirect it.
    const QString root = _root;
    const auto cancel = _cancel;
    runInBackground([self, card, root, cancel] {
        QElapsedTimer shown;
        const auto progress = [&](const ArchiveImportProgress &p) {
            // The timer is not valid before the first report, which therefore goes out at once.
            // Reports within 100 ms of the last one sent are dropped, even the final one;
            // finishImport then sets the closing text.
            if (shown.isValid() && shown.elapsed() < kProgressMs)
                return;
            shown.start();
            // Posted to the application object, since the window may be gone by the time the task
            // reports. self is tested inside the posted call, on the thread that destroys the
            // window, so it cannot vanish between the test and the use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self, p] {
                    if (self)
                        self->showProgress(p);
                },
                Qt::QueuedConnection);
        };
        const ArchiveImportResult result = ArchiveImport::run(card, root, cancel.get(), progress);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, result] {
                if (self)
                    self->finishImport(result);
            },
            Qt::QueuedConnection);
    });
}

// Only raises the flag. The window stays in its importing state until the task notices and
// finishImport arrives.
void ArchiveViewController::cancelImport()
{
    if (_cancel)
        _cancel->store(true);
}

void ArchiveViewController::showProgress(const ArchiveImportProgress &p)
{
    if (!_importing)
        return;
    // Counts in thousandths, multiplying first so the integer division keeps the fraction: 250 of
    // 2000 bytes gives 125. An unknown or zero total shows as 0.
    ui->importProgress->setValue(p.bytesTotal > 0 ? int(p.bytesDone * 1000 / p.bytesTotal) : 0);
    QString text = tr("Importing: %1 of %2 files").arg(p.filesDone).arg(p.filesTotal);
    // A negative secondsLeft leaves the estimate out of the text.
    if (p.secondsLeft >= 0)
        text += QStringLiteral(", ") + tr("%1 s left").arg(qRound(p.secondsLeft));
    ui->statusLabel->setText(text);
}

void ArchiveViewController::finishImport(const ArchiveImportResult &result)
{
    _importing = false;
    _cancel.reset();
    ui->importButton->setEnabled(true);
    ui->importProgress->hide();
    ui->cancelButton->hide();
    // Failure is tested before cancellation, so an import that is both shows its error.
    if (!result.ok) {
        ui->statusLabel->setText(tr("Import stopped: %1").arg(result.error));
        qCWarning(lcArchive).noquote() << "import stopped:" << result.error;
    } else if (result.cancelled) {
        ui->statusLabel->setText(tr("Import cancelled; the next import carries on"));
    } else {
        ui->statusLabel->setText(tr("Imported: %1 files copied, %2 already in the archive").arg(result.copied).arg(result.skipped));
    }
    // onFind below overwrites the label with its own status, so the tooltip keeps the outcome of
    // the import readable.
    ui->statusLabel->setToolTip(ui->statusLabel->text());
    emit importFinished(result);
    onFind();
}

ArchiveQuery ArchiveViewController::query() const
{
    ArchiveQuery q;
    q.fromMs = ui->fromEdit->date().startOfDay().toMSecsSinceEpoch();
    // The end is the last millisecond of the chosen day: 1 to 3 May runs from 00:00:00.000 on the
    // 1st to 23:59:59.999 on the 3rd. Going through the start of the next day stays right on days
    // of 23 or 25 hours.
    q.toMs = ui->toEdit->date().addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
    // The order must match the entries of eventBox. Index 2 gives "braking"; index 0 leaves the
    // event unset, so the query does not ask for one.
    static const char *const events[] = {"", "jolt", "braking", "event"};
    const int kind = ui->eventBox->currentIndex();
    if (kind > 0 && kind < 4)
        q.event = QString::fromLatin1(events[kind]);
    return q;
}

void ArchiveViewController::find(const std::optional<ArchiveQuery::Near> &near, const std::optional<ArchiveQuery::Box> &box)
{
    ArchiveQuery q = query();
    q.near = near;
    q.box = box;
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "clearDrawnBox");
    run(q);
}

void ArchiveViewController::onFind()
{
    find();
}

void ArchiveViewController::onFindInView()
{
    QQuickItem *map = mapItem();
    if (!map)
        return;
    QVariant box;
    QMetaObject::invokeMethod(map, "visibleBox", Q_RETURN_ARG(QVariant, box));
    const QVariantList edges = box.toList();
    // No usable answer from the map means no search. The four edges must come as south, west,
    // north, east, the order in which mapBoxDrawn fills the same Box.
    if (edges.size() != 4)
        return;
    find(std::nullopt, ArchiveQuery::Box{edges[0].toDouble(), edges[1].toDouble(), edges[2].toDouble(), edges[3].toDouble()});
}

QList<QUrl> ArchiveViewController::dayFolders() const
{
    QList<QUrl> folders;
    const QDir root(_root);
    // Both end dates are included, and a start later than the end gives an empty list. Days
    // without a folder are skipped.
    for (QDate day = ui->fromEdit->date(); day.isValid() && day <= ui->toEdit->date(); day = day.addDays(1)) {
        const QString folder = root.absoluteFilePath(archive::datedFolder(day.startOfDay()));
        if (QFileInfo(folder).isDir())
            folders.append(QUrl::fromLocalFile(folder));
    }
    return folders;
}

void ArchiveViewController::onShowInList()
{
    const QList<QUrl> folders = dayFolders();
    if (folders.isEmpty()) {
        ui->statusLabel->setText(tr("No recordings archived in these dates"));
        return;
    }
    emit listFolders(folders);
}

void ArchiveViewController::mapClicked(qreal latitude, qreal longitude)
{
    QQuickItem *map = mapItem();
    const double zoom = map ? map->property("zoomLevel").toDouble() : 15;
    // Web Mercator: metres per pixel at this latitude and zoom.
    const double metresPerPixel = 156543.03392 * std::cos(latitude * M_PI / 180) / std::pow(2.0, zoom);
    // At zoom 15 on the equator a pixel is about 4.8 m, so 12 pixels reach about 57 m; at latitude
    // 60 it is half that. Close in, the radius stays at 5 m or more.
    find(ArchiveQuery::Near{latitude, longitude, std::max(5.0, metresPerPixel * kClickPixels)});
}

void ArchiveViewController::mapBoxDrawn(qreal south, qreal west, qreal north, qreal east)
{
    // find clears the drawn box, so the box has to be shown again after this call, not before it.
    find(std::nullopt, ArchiveQuery::Box{south, west, north, east});
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "showDrawnBox", Q_ARG(QVariant, south), Q_ARG(QVariant, west), Q_ARG(QVariant, north),
                                  Q_ARG(QVariant, east));
}

void ArchiveViewController::run(const ArchiveQuery &query)
{
    // Numbers the search on the main thread; showFound compares this number with the newest one.
    const uint64_t request = ++_requests;
    ui->statusLabel->setText(tr("Finding…"));
    QPointer<ArchiveViewController> self(this);
    const QString root = _root;
    // The first find of the window brings the index up to date with the folder first and, unless
    // dates were chosen, shows the month up to the latest drive.
    const bool first = request == 1;
    const bool latestMonth = first && !_datesChosen;
    // A find by place keeps the map where the user put it.
    const bool fit = !query.near && !query.box;
    runInBackground([self, root, query, request, first, latestMonth, fit] {
        ArchiveQuery q = query;
        QVector<ArchiveMoment> moments;
        QVector<ArchiveRoute> routes;
        std::optional<std::pair<QDate, QDate>> dates;
        ArchiveIndex index;
        // When the folder is missing or the index does not open, the empty results are still
        // posted, so the status does not stay at "Finding…".
        if (QFileInfo(root).isDir() && index.open(archive::indexFile(root))) {
            if (first)
                syncArchiveIndex(index, QDir(root).absolutePath());
            const std::optional<int64_t> last = latestMonth ? index.lastStartMs() : std::nullopt;
            // An index without a latest start leaves the query's own dates in force. Otherwise a
            // last drive on 31 May gives 1 to 31 May, with the same day bounds as query().
            if (last) {
                const QDate to = QDateTime::fromMSecsSinceEpoch(*last).date();
                dates = std::make_pair(to.addDays(-30), to);
                q.fromMs = dates->first.startOfDay().toMSecsSinceEpoch();
                q.toMs = to.addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
            }
            moments = index.find(q);
            // Routes are picked by time alone, so a search by event or place still draws the other
            // drives of those dates.
            routes = index.routes(q.fromMs.value_or(0), q.toMs.value_or(0), kRouteStepSeconds);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, moments, routes, request, fit, dates] {
                if (!self)
                    return;
                // Tested again because the user may have picked dates while the search ran. The
                // blockers keep setDate from emitting dateChanged, which would mark these dates as
                // the user's choice.
                if (dates && !self->_datesChosen) {
                    const QSignalBlocker fromBlocker(self->ui->fromEdit);
                    const QSignalBlocker toBlocker(self->ui->toEdit);
                    self->ui->fromEdit->setDate(dates->first);
                    self->ui->toEdit->setDate(dates->second);
                }
                self->showFound(moments, routes, request, fit);
            },
            Qt::QueuedConnection);
    });
}

void ArchiveViewController::showFound(const QVector<ArchiveMoment> &moments, const QVector<ArchiveRoute> &routes, uint64_t request,
                                 bool fit)
{
    // A later find is on its way and shows for itself.
    if (request != _requests)
        return;
    _moments = moments;
    _model->removeRows(0, _model->rowCount());
    const QMap<QString, QString> eventNames{{"jolt", tr("Jolt")}, {"braking", tr("Hard braking")}, {"event", tr("Event recording")}};
    QVariantList marks;
    // The bounds start inside out, so the first point replaces all four. With no point south stays
    // above north, and the map is not moved below.
    double south = 90, west = 180, north = -90, east = -180;
    const auto widen = [&](double lat, double lon) {
        south = std::min(south, lat);
        north = std::max(north, lat);
        west = std::min(west, lon);
        east = std::max(east, lon);
    };
    for (const ArchiveMoment &m : moments) {
        const QString time = m.timeMs ? QLocale().toString(QDateTime::fromMSecsSinceEpoch(*m.timeMs), QLocale::ShortFormat) : QString();
        const QString speed = m.speedKmh ? QStringLiteral("%1 km/h").arg(qRound(*m.speedKmh)) : QString();
        QList<QStandardItem *> row{new QStandardItem(time), new QStandardItem(eventNames.value(m.event)), new QStandardItem(speed),
                                   new QStandardItem(QStringLiteral("%1 @ %2 s").arg(QFileInfo(m.path).fileName()).arg(m.offset, 0, 'f', 1))};
        _model->appendRow(row);
        // Each mark takes three entries, so the map gets at most 1000 marks while the table lists
        // every moment. Moments past that limit do not widen the box either. The longitude is read
        // on the strength of the latitude being set.
        if (m.latitude && marks.size() < 3 * 1000) {
            marks << eventColour(m.event) << *m.latitude << *m.longitude;
            widen(*m.latitude, *m.longitude);
        }
    }
    for (const ArchiveRoute &route : routes) {
        for (const ArchiveFix &fix : route.fixes)
            widen(fix.latitude, fix.longitude);
    }
    ui->resultsView->resizeColumnsToContents();
    ui->statusLabel->setText(tr("%1 moments found").arg(moments.size()));
    if (QQuickItem *map = mapItem()) {
        // QML functions take their arguments as QVariant, so the lists are wrapped, and the
        // function names must match those in the QML.
        QMetaObject::invokeMethod(map, "setRoutes", Q_ARG(QVariant, QVariant(routeLines(routes))));
        QMetaObject::invokeMethod(map, "setMarks", Q_ARG(QVariant, QVariant(marks)));
        if (fit && south <= north)
            QMetaObject::invokeMethod(map, "showBox", Q_ARG(QVariant, south), Q_ARG(QVariant, west), Q_ARG(QVariant, north),
                                      Q_ARG(QVariant, east));
    }
    emit shown();
}

void ArchiveViewController::chooseMoment(int row)
{
    // Rows are appended in the order of _moments, so the row number is its index; sorting the
    // table would break that. The test also turns away the -1 of an invalid index.
    if (row < 0 || row >= _moments.size())
        return;
    const ArchiveMoment &m = _moments[row];
    // A relative path is resolved against the current archive folder before it leaves the window.
    emit momentChosen(QDir(_root).absoluteFilePath(m.path), m.offset);
}
