#pragma once

#include "ExportRequest.h"
#include "ExportService.h"

#include <QDialog>

#include <memory>

class QPushButton;

namespace Ui {
class ExportViewController;
}

// The export window: which kinds to write, the composite's layout, mirror and overlay, and the
// folder; then a progress bar with the time left and Cancel. The requests it is given (each
// checked recording whole, say) run one after the other on the export service's thread; each
// leaves all its files or none.
class ExportViewController : public QDialog
{
    Q_OBJECT
public:
    // description says what is exported, above the choices.
    ExportViewController(const QList<ExportRequest> &requests, const QString &description, QWidget *parent = nullptr);
    ~ExportViewController() override;

    QPushButton *exportButton() const { return _exportButton; }
    const QList<ExportRequest> &requests() const { return _requests; }
    bool isExporting() const { return _service.isRunning(); }

    // The preference that keeps the last folder exported to.
    static constexpr const char *kFolderKey = "ExportFolder";

    // The folder the exports write into, once started.
    QString folder() const { return _folder; }
    // The window that opened this one is closing: a running export is cancelled (it leaves no
    // file behind) and this window closes.
    void abandon();

signals:
    // Once the exports have ended, a line for the window's status area; ok when every one
    // was written.
    void exportsEnded(const QString &message, bool ok);

public slots:
    void reject() override;

private:
    void onExport();
    void onChoose();
    void onProgress(double fraction, double secondsLeft);
    void onFinished(const ExportResult &result);
    void startNext();
    void end(const QString &message, bool ok);
    void setChoicesEnabled(bool enabled);

    std::unique_ptr<Ui::ExportViewController> ui;
    QPushButton *_exportButton = nullptr;
    ExportService _service;
    QList<ExportRequest> _requests;
    ExportKind _kind = ExportKind::original;
    int _next = 0;
    QStringList _written;
    QString _folder;
};
