#include "ExportService.h"

#include "CompositeExport.h"
#include "OriginalExport.h"

#include <QFile>
#include <QtConcurrent>

ExportService::ExportService(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ExportResult>();
    _thread.setMaxThreadCount(1);
}

ExportService::~ExportService()
{
    cancel();
    _thread.waitForDone();
}

ExportResult ExportService::run(ExportKind kind, const ExportRequest &request, const ExportProgress &progress)
{
    if (kind != ExportKind::both)
        return kind == ExportKind::original ? exportOriginal(request, progress) : exportComposite(request, progress);

    // The copy is quick next to the composite's encoding; the bar gives it a tenth.
    constexpr double kOriginalShare = 0.1;
    const auto part = [&progress](double offset, double share) {
        ExportProgress scaled = progress;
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
        for (const QString &file : std::as_const(original.files))
            QFile::remove(file);
        return composite;
    }
    composite.files = original.files + composite.files;
    composite.from = original.from;
    composite.to = original.to;
    return composite;
}

bool ExportService::start(ExportKind kind, const ExportRequest &request)
{
    if (_running)
        return false;
    _running = true;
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
            _running = false;
            emit finished(result);
        }, Qt::QueuedConnection);
    });
    return true;
}

void ExportService::cancel()
{
    if (_cancel)
        _cancel->store(true);
}
