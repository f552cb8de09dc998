#pragma once

#include "ExportRequest.h"

#include <QMetaType>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(ExportResult)

enum class ExportKind { original, composite, both };

// Runs an export on a thread of its own, so playback and the window go on meanwhile, and reports
// on the main thread: progress as it goes, then finished once with the result. One export at a
// time; cancel stops it, and it leaves nothing behind.
class ExportService : public QObject
{
    Q_OBJECT
public:
    explicit ExportService(QObject *parent = nullptr);
    // Cancels a running export and waits for it to take its files away.
    ~ExportService() override;

    // The kinds one after the other on the calling thread. A later kind that fails removes the
    // files of the earlier one, so a request leaves all its files or none; progress runs once
    // from 0 to 1 over both.
    static ExportResult run(ExportKind kind, const ExportRequest &request, const ExportProgress &progress);

    // Where exports go unless the user says otherwise: "Tandem exports" in the user's videos folder
    // (the home folder when there is none).
    static QString defaultFolder();
    // Makes the default folder on first use; false, with the reason, when it cannot be made.
    static bool makeDefaultFolder(QString *error);

    // False when an export is already running.
    bool start(ExportKind kind, const ExportRequest &request);
    void cancel();
    bool isRunning() const { return _running; }

signals:
    // secondsLeft is below 0 until there is a pace to go by.
    void progress(double fraction, double secondsLeft);
    void finished(const ExportResult &result);

private:
    QThreadPool _thread;
    std::shared_ptr<std::atomic<bool>> _cancel;
    bool _running = false;
};
