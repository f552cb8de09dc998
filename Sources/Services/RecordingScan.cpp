#include "RecordingScan.h"

#include "MediaListService.h"

#include <QElapsedTimer>

namespace {

// The first batch goes over once this many are found or this soon, the others at most this often.
constexpr int kFirstBatchSize = 64;
constexpr int kFirstBatchMSecs = 50;
constexpr int kBatchMSecs = 200;

}  // namespace

RecordingScan::RecordingScan(std::function<void(QVector<Media>)> found, std::function<void()> finished, QObject *parent)
    : QObject(parent)
    , _found(std::move(found))
    , _finished(std::move(finished))
{
    _walker.setMaxThreadCount(1);
}

RecordingScan::~RecordingScan()
{
    _stop->store(true);
    _walker.waitForDone();
}

void RecordingScan::scan(const QStringList &locations)
{
    ++_walks;
    const std::shared_ptr<std::atomic<bool>> stop = _stop;
    // The scan waits for its walker before it goes, so what is posted reaches it or goes with it.
    const auto post = [this](QVector<Media> batch, bool last) {
        QMetaObject::invokeMethod(this, [this, batch = std::move(batch), last]() mutable { take(std::move(batch), last); },
                                  Qt::QueuedConnection);
    };
    _walker.start([locations, stop, post] {
        QVector<Media> batch;
        bool first = true;
        QElapsedTimer sincePost;
        sincePost.start();
        for (const QString &location : locations) {
            MediaListService::findRecordings(location, [&](Media &&media) {
                batch.append(std::move(media));
                const bool due = first ? batch.size() >= kFirstBatchSize || sincePost.elapsed() >= kFirstBatchMSecs
                                       : sincePost.elapsed() >= kBatchMSecs;
                if (due) {
                    post(std::move(batch), false);
                    batch = QVector<Media>();
                    first = false;
                    sincePost.restart();
                }
            }, stop.get());
        }
        post(std::move(batch), true);
    });
}

void RecordingScan::take(QVector<Media> batch, bool last)
{
    if (!batch.isEmpty() && _found)
        _found(std::move(batch));
    if (last && --_walks == 0 && _finished)
        _finished();
}
