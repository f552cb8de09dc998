/*
 * Runs exports in the background, one at a time, and reports back to the thread the service lives
 * in. start hands the work to a pool with a cancel flag of its own; progress and the result return
 * as queued calls. The running mark is set in start and cleared in such a queued call, so start
 * belongs on the service's own thread.
 */
#include "ExportService.h"

#include "CompositeExport.h"
#include "FFmpegLog.h"
#include "OriginalExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>

ExportService::ExportService(QObject *parent)
    : QObject(parent)
{
    // Lets the result travel through queued signal connections.
    qRegisterMetaType<ExportResult>();
    _thread.setMaxThreadCount(1);
}

ExportService::~ExportService()
{
    // Cancelling first keeps the wait short, and the wait itself is needed because the worker uses
    // this object.
    cancel();
    _thread.waitForDone();
}

namespace {

ExportResult runKind(ExportKind kind, const ExportRequest &request, const ExportProgress &progress)
{
    if (kind != ExportKind::both)
        return kind == ExportKind::original ? exportOriginal(request, progress) : exportComposite(request, progress);

    // The copy is quick next to the composite's encoding; the bar gives it a tenth.
    constexpr double kOriginalShare = 0.1;
    const auto part = [&progress](double offset, double share) {
        ExportProgress scaled = progress;
        // Maps a part's progress onto the whole bar: halfway through the composite shows 0.1 + 0.5
        // * 0.9 = 0.55. The seconds left are passed on as they are, for the running part only.
        scaled.report = [&progress, offset, share](double fraction, double secondsLeft) {
            progress.tell(offset + fraction * share, secondsLeft);
        };
        return scaled;
    };
    ExportResult original = exportOriginal(request, part(0, kOriginalShare));
    if (!original.ok)
        return original;
    ExportResult composite = exportComposite(request, part(kOriginalShare, 1 - kOriginalShare));
    if (!composite.ok) {
        // Asking for both means both or neither, so the finished copy is deleted when the
        // composite fails or is cancelled.
        for (const QString &file : std::as_const(original.files))
            QFile::remove(file);
        return composite;
    }
    composite.files = original.files + composite.files;
    composite.from = original.from;
    composite.to = original.to;
    return composite;
}

}  // namespace

ExportResult ExportService::run(ExportKind kind, const ExportRequest &request, const ExportProgress &progress)
{
    // FFmpeg's own reason for a failure (an encoder that refuses a size, a file it cannot parse)
    // joins the one line, which would otherwise say only which step failed.
    const FFmpegErrorWatch ffmpeg;
    ExportResult result = runKind(kind, request, progress);
    const QString reason = ffmpeg.lastError();
    // The reason is added only to a real failure, and not when the message already contains it.
    if (!result.ok && !result.cancelled && !reason.isEmpty() && !result.error.contains(reason))
        result.error += QStringLiteral(" (%1)").arg(reason);
    return result;
}

QString ExportService::defaultFolder()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return QDir(videos.isEmpty() ? QDir::homePath() : videos).filePath(QStringLiteral("Tandem exports"));
}

// An existing folder counts as success. error may be null.
bool ExportService::makeDefaultFolder(QString *error)
{
    const QString folder = defaultFolder();
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    if (error)
        *error = QStringLiteral("cannot make the folder %1").arg(folder);
    return false;
}

bool ExportService::start(ExportKind kind, const ExportRequest &request)
{
    if (_running)
        return false;
    _running = true;
    // A new flag for each export, so an earlier cancel does not stop this one. The worker holds
    // its own share, which keeps the flag alive while progress points to it.
    _cancel = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> cancel = _cancel;
    QtConcurrent::run(&_thread, [this, kind, request, cancel] {
        ExportProgress progress;
        progress.cancel = cancel.get();
        progress.report = [this](double fraction, double secondsLeft) {
            QMetaObject::invokeMethod(this, [this, fraction, secondsLeft] { emit this->progress(fraction, secondsLeft); },
                                      Qt::QueuedConnection);
        };
        const ExportResult result = run(kind, request, progress);
        QMetaObject::invokeMethod(this, [this, result] {
            // Cleared before the signal, so a slot connected to finished can start the next export
            // at once.
            _running = false;
            emit finished(result);
        }, Qt::QueuedConnection);
    });
    return true;
}

// Only raises the flag; the export stops when it next looks at it, and finished still follows.
// Before the first start there is no flag and nothing happens.
void ExportService::cancel()
{
    if (_cancel)
        _cancel->store(true);
}
