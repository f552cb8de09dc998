#pragma once

#include "Media.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// Walks folders for recordings on a thread of its own (MediaListService::findRecordings) and hands
// what it finds to the thread that made it in batches: the first as soon as a screenful is
// found, the others a few times a second, so a list of thousands grows while the walk goes on
// and the window answers meanwhile. Locations given while a walk runs are walked after it.
class RecordingScan : public QObject
{
    Q_OBJECT

public:
    // Stops the walk and waits for it; batches not handed over yet are dropped.
    ~RecordingScan() override;

    // Both are called on the thread that made the scan: found with each batch, in the order
    // found; finished once every location given so far has been walked.
    RecordingScan(std::function<void(QVector<Media>)> found, std::function<void()> finished, QObject *parent = nullptr);

    // Paths or "file://" URL texts.
    void scan(const QStringList &locations);
    bool isScanning() const { return _walks > 0; }

private:
    void take(QVector<Media> batch, bool last);

    std::function<void(QVector<Media>)> _found;
    std::function<void()> _finished;

    QThreadPool _walker;
    int _walks = 0;
    std::shared_ptr<std::atomic<bool>> _stop = std::make_shared<std::atomic<bool>>(false);
};
