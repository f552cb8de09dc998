#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Hashes files (SHA-256) on a thread of its own, one after the other in the order they are added,
// while the export goes on writing the next file: the sources from the start, each copy as soon as
// it is whole.
class DigestQueue
{
public:
    explicit DigestQueue(const std::atomic<bool> *cancel);
    // Stops after the file being hashed.
    ~DigestQueue();

    void add(const QString &path);
    qint64 bytesHashed() const { return _bytes.load(); }

    // Waits until every file added is hashed, calling tick about ten times a second meanwhile. The
    // digests in the order added; none when a file could not be read to its end (failedPath says
    // which) or the export was cancelled.
    std::optional<QList<QByteArray>> finish(const std::function<void()> &tick);
    QString failedPath() const;

private:
    void work();

    const std::atomic<bool> *_cancel;
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::deque<QString> _waiting;
    QList<QByteArray> _digests;
    QString _failedPath;
    bool _busy = false;
    bool _failed = false;
    bool _stopping = false;
    std::atomic<qint64> _bytes{0};
    std::thread _thread;
};
