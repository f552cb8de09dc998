/*
 * Asks whether a damaged recording should be repaired, has the repair done in the background, and
 * lists and plays the result. offerRepair stands between a request to play and openMedia: when it
 * puts the question, the caller opens nothing and the answer arrives later through a signal. From
 * there control goes to startRepair and, once the work is done, to finishRepair on the window's
 * thread. The callers switch the busy indicator on before asking, so a refusal and the end of a
 * repair each have to switch it off.
 */
#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "RecordingsTableModel.h"
#include "RepairService.h"
#include "StatusLine.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcWindowRepair, "tandem.window.repair")

namespace {

// Without a default case, a cause that has no sentence of its own ends at the general one below.
// The texts go through MainViewController::tr because a free function has no translation context.
QString whyNotRepaired(RecordingRepair::Cause cause)
{
    switch (cause) {
    case RecordingRepair::Cause::unreadable:
        return MainViewController::tr("the file could not be read to its end; was the card removed?");
    case RecordingRepair::Cause::nothingToRecover:
        return MainViewController::tr("nothing in it can be recovered");
    case RecordingRepair::Cause::noReference:
        return MainViewController::tr("no healthy recording of the same camera lies beside it to learn from");
    case RecordingRepair::Cause::badReference:
        return MainViewController::tr("the healthy recording beside it does not fit it");
    case RecordingRepair::Cause::outputExists:
        return MainViewController::tr("a file already has the repaired copy's name");
    case RecordingRepair::Cause::cannotWrite:
        return MainViewController::tr("the copy cannot be written beside it");
    case RecordingRepair::Cause::none:
        break;
    }
    return MainViewController::tr("it could not be repaired");
}

}  // namespace

// True means the question is on show and the caller must not open the recording; false means it
// may go on. An empty file gives false when its rear needs no repair, and playMedia then says why
// it did not play.
bool MainViewController::offerRepair(const Media &media)
{
    // What the table has learnt of the files; a recording played before that is in is looked at
    // here, once.
    const std::optional<RecordingFacts> known = _tableModel->facts(_tableModel->rowOfRecording(media.urlString()));
    const MP4Damage front = known ? known->front : media.frontDamage();
    const MP4Damage rear = known ? known->rear : media.rearDamage();
    // An empty file holds nothing to recover, and a file that is no recording nothing to repair.
    const auto repairable = [](const MP4Damage &damage) {
        return damage.damaged() && damage.kind != MP4Damage::Kind::empty && damage.kind != MP4Damage::Kind::notRecording;
    };
    // One repairable channel is enough: an empty front beside a rear without its index still
    // brings up the question.
    if (!repairable(front) && !repairable(rear))
        return false;
    // Not modal to the whole application: the window keeps answering while the question stands.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Damaged recording"),
                                tr("%1 cannot play as it is.").arg(media.url().fileName()), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("RepairQuestion"));
    box->setInformativeText(RecordingsTableModel::damageText(front, rear) + QStringLiteral("\n\n")
                            + tr("Repair builds a playable copy beside it from what the file still holds; "
                                 "the original stays as it is."));
    QPushButton *repairButton = box->addButton(tr("Repair"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(repairButton);
    // Nothing keeps a pointer to the box, so it deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The recording is captured by value: the list it came from can change while the question
    // stands.
    connect(box, &QMessageBox::buttonClicked, this, [this, media, repairButton](QAbstractButton *button) {
        if (button == repairButton) {
            startRepair(media);
            return;
        }
        activateIndicatorWithIsOn(false);
        // The play button was pressed for a recording that is not going to play.
        if (viewerStatus() == ViewerStatus::load)
            ui->playButton->setChecked(false);
        // The list goes back to what plays, if anything does.
        const QVector<Media> &list = _mediaList.mediaList();
        // _requestedUrl still names the recording asked for before this one, since openMedia has
        // not run. When it is empty the selection stays where it is.
        for (int index = 0; index < list.size() && !_requestedUrl.isEmpty(); ++index) {
            if (list.at(index).url() == _requestedUrl) {
                selectMedia(index);
                break;
            }
        }
    });
    // open() returns at once, so the caller carries on before there is an answer.
    box->open();
    return true;
}

void MainViewController::startRepair(const Media &media)
{
    activateIndicatorWithIsOn(true);
    const QString name = media.url().fileName();
    showStatus(tr("Repairing %1…").arg(name), name);
    auto *watcher = new QFutureWatcher<RepairOutcome>(this);
    // Connected before setFuture, so that a repair that ends very quickly is not missed.
    // deleteLater waits for the event loop, which keeps the watcher valid for result() on the next
    // line.
    connect(watcher, &QFutureWatcher<RepairOutcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishRepair(watcher->result());
    });
    watcher->setFuture(RepairService::repairInBackground(media));
}

// An outcome can hold copies and failures together, one for each channel: with the front repaired
// and the rear failed, the line reports the rear and the front's copy still plays.
void MainViewController::finishRepair(const RepairOutcome &outcome)
{
    activateIndicatorWithIsOn(false);
    // Takes away the "Repairing" message, which startRepair showed without a time limit.
    StatusLine::of(ui->statusLabel)->clear();
    for (const RepairFailure &failure : outcome.failures)
        qCInfo(lcWindowRepair).noquote() << "repair failed:" << QFileInfo(failure.path).fileName() + QStringLiteral(": ") + failure.error;
    // The copies join the list before the search at the end, which looks for one of them there.
    for (const QString &output : outcome.outputs)
        _mediaList.add(output);
    // The repaired recording is listed under its front file, or its rear when only that one was.
    const QString shown = outcome.frontOutput.isEmpty() && !outcome.outputs.isEmpty() ? outcome.outputs.first()
                                                                                       : outcome.frontOutput;
    // A channel that failed is worth saying even when the other was repaired and plays.
    if (!outcome.failures.isEmpty()) {
        // The line has room for one failure, the first; the log above has them all.
        const RepairFailure &failure = outcome.failures.first();
        const QString name = QFileInfo(failure.path).fileName();
        showStatus(tr("Cannot repair: %1 — %2").arg(whyNotRepaired(failure.cause), name), name, StatusLine::kProblemMs);
    } else if (!shown.isEmpty()) {
        const QString name = QFileInfo(shown).fileName();
        showStatus(tr("Repaired: %1").arg(name), name, StatusLine::kNoticeMs);
    }
    if (shown.isEmpty())
        return;
    const QVector<Media> &list = _mediaList.mediaList();
    // If no row has the copy's path, the loop ends with nothing selected or played, and only the
    // message tells of the repair.
    for (int row = 0; row < list.size(); ++row) {
        if (list.at(row).url().toLocalFile() == shown) {
            ui->tableView->selectionModel()->setCurrentIndex(
                _tableModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            ui->tableView->scrollTo(_tableModel->index(row, 0));
            changeMedia(list.at(row));
            return;
        }
    }
}
