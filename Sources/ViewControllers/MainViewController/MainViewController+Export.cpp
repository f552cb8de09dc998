#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "ExportViewController.h"
#include "RecordingsTableModel.h"
#include "SpeedProfile.h"
#include "StatusLine.h"

#include <QAction>
#include <QDir>

#include <algorithm>

void MainViewController::setUpExport()
{
    _exportAction = new QAction(tr("Export…"), this);
    _exportAction->setObjectName(QStringLiteral("exportAction"));
    _exportAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    _exportAction->setEnabled(false);
    addAction(_exportAction);
    // The table's own menu offers it beside the check boxes it acts on.
    ui->tableView->addAction(_exportAction);
    ui->tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(_exportAction, &QAction::triggered, this, &MainViewController::onExport);
    const auto update = [this] { updateExportAction(); };
    connect(_tableModel, &RecordingsTableModel::checkStateChanged, this, update);
    connect(_tableModel, &QAbstractItemModel::modelReset, this, update);
}

void MainViewController::updateExportAction()
{
    if (_exportAction)
        _exportAction->setEnabled(exportSpan().has_value() || _tableModel->hasCheckedRows());
}

void MainViewController::onExport()
{
    // The span marked on the recording that plays comes first; without one, the checked rows.
    if (const std::optional<ExportSpan> span = exportSpan(); span && span->to > span->from) {
        // A trip's span runs over its recordings in play order, on the clock they play on.
        QList<QPair<double, Media>> playing;
        for (const Media &media : _mediaList.mediaList()) {
            if (const std::optional<double> start = playbackService().startOfRecording(media.url()))
                playing.append({*start, media});
        }
        std::sort(playing.begin(), playing.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        const auto local = [](const auto &entry) { return entry.second.url().isLocalFile(); };
        if (!playing.isEmpty() && std::all_of(playing.begin(), playing.end(), local)) {
            ExportRequest request;
            for (const auto &entry : qAsConst(playing))
                request.pieces.append({entry.second.url().toLocalFile(), entry.second.rearPath()});
            request.from = span->from;
            request.to = span->to;
            openExportDialog({request}, tr("Marked span of the playing recording: %1 to %2")
                                            .arg(timeString(span->from), timeString(span->to)));
            return;
        }
    }
    // Each checked recording whole, as the copy takes them: the rows the table shows.
    QList<ExportRequest> requests;
    const QVector<Media> &list = _mediaList.mediaList();
    for (const int row : checkedRows()) {
        if (row < 0 || row >= list.size() || !list.at(row).url().isLocalFile())
            continue;
        ExportRequest request;
        request.pieces = {{list.at(row).url().toLocalFile(), list.at(row).rearPath()}};
        requests.append(request);
    }
    if (requests.isEmpty())
        return;
    openExportDialog(requests, tr("Checked recordings, each whole: %1").arg(requests.size()));
}

void MainViewController::openExportDialog(const QList<ExportRequest> &requests, const QString &what)
{
    // The speed burned into a composite is in the unit the window shows.
    QList<ExportRequest> inUnit = requests;
    for (ExportRequest &request : inUnit)
        request.speedUnit = SpeedProfile::unitName(playbackService().speedUnit());
    auto *dialog = new ExportViewController(inUnit, what, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ExportViewController::exportsEnded, this, [this, dialog](const QString &message, bool ok) {
        // The folder is the part of the text that may be shortened.
        showStatus(message, QDir::toNativeSeparators(dialog->folder()), ok ? StatusLine::kNoticeMs : StatusLine::kProblemMs);
    });
    // Not modal: the window goes on playing meanwhile, and can be closed (which cancels what
    // is still exporting).
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

void MainViewController::closeExportDialogs()
{
    for (ExportViewController *dialog : findChildren<ExportViewController *>(QString(), Qt::FindDirectChildrenOnly))
        dialog->abandon();
}
